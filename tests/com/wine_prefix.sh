#!/usr/bin/env bash
# The throw-away Wine prefix of the COM tests, driven by CTest with WINEPREFIX, WINESERVER and
# TAVRELLE_WINE set.
#   wine_prefix.sh setup SERVER_DLL   a fresh prefix, a persistent wineserver, the server registered
#   wine_prefix.sh cleanup            stops the wineserver and removes the prefix
set -euo pipefail
: "${WINEPREFIX:?}" "${WINESERVER:?}" "${TAVRELLE_WINE:?}"

case ${1:-} in
  setup)
    server_dll=${2:?server DLL}
    "$WINESERVER" -k 2>/dev/null || true  # one left behind by an interrupted run
    rm -rf "$WINEPREFIX"
    mkdir -p "$WINEPREFIX"
    # Nothing started here may keep CTest's output pipe open, or CTest waits for it to end.
    log=$WINEPREFIX.log
    "$WINESERVER" -p </dev/null >"$log" 2>&1
    "$TAVRELLE_WINE" wineboot --init </dev/null >>"$log" 2>&1
    if ! "$TAVRELLE_WINE" regsvr32 /s "$server_dll" </dev/null >>"$log" 2>&1; then
      cat "$log" >&2
      exit 1
    fi
    ;;
  cleanup)
    "$WINESERVER" -k 2>/dev/null || true
    "$WINESERVER" -w 2>/dev/null || true
    rm -rf "$WINEPREFIX" "$WINEPREFIX.log"
    ;;
  *)
    echo "usage: $0 setup SERVER_DLL | cleanup" >&2
    exit 2
    ;;
esac
