; The installer of the Windows package (Debian's nsis, makensis, reading this file as UTF-8).
; Defines given by cmake/windows-deploy.cmake: VERSION and VERSION_QUAD (the project's version),
; PRODUCT, PUBLISHER, COPYRIGHT, LICENSE_NOTICE, LICENSE_PAGE (the licence page's text),
; ICON (the program's .ico), STAGE (the package folder), OUTFILE,
; FILES (an include file with the Delete and RMDir lines of the package's own files).
; A 64-bit installer for the 64-bit program (and so it runs under a 64-bit-only Wine too).
Target amd64-unicode
SetCompressor /SOLID lzma
Unicode true

!define APP_NAME "${PRODUCT}"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Tavrelle"
; Held by a running tavrelle.exe (src/app/main.cpp), in the global namespace so that a program of
; another session counts too.
!define RUNNING_MUTEX "Global\InDesignTavrelle.Running"

; Per user is the default, also for an administrator and for a silent install (/S): no
; administrator rights, nothing under Program Files or in HKLM. Per machine is chosen on the page
; (offered to administrators, for whom the installer runs elevated) or with /AllUsers.
!define MULTIUSER_EXECUTIONLEVEL Highest
!define MULTIUSER_INSTALLMODE_DEFAULT_CURRENTUSER
!define MULTIUSER_MUI
!define MULTIUSER_INSTALLMODE_COMMANDLINE
!define MULTIUSER_INSTALLMODE_INSTDIR "Tavrelle"
!define MULTIUSER_USE_PROGRAMFILES64
; The include's own messages, which it keeps in English.
!define MULTIUSER_INIT_TEXT_ADMINREQUIRED "${APP_NAME} のセットアップには管理者の権限が必要です。"
!define MULTIUSER_INIT_TEXT_POWERREQUIRED "${APP_NAME} のセットアップには Power Users 以上の権限が必要です。"
!define MULTIUSER_INIT_TEXT_ALLUSERSNOTPOSSIBLE "このユーザー アカウントには、${APP_NAME} をこのコンピューターのすべてのユーザーにインストールする権限がありません。"
!include MultiUser.nsh
!include MUI2.nsh
!include FileFunc.nsh
!include LogicLib.nsh

Name "${APP_NAME} ${VERSION}"
OutFile "${OUTFILE}"
ShowInstDetails show
; A file that cannot be written ends the setup or is tried again, never skipped: a skipped DLL
; would leave old and new files side by side.
AllowSkipFiles off
BrandingText "${APP_NAME} ${VERSION}"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"

; The licence before anything else; it asks for no agreement, only to be read.
!define MUI_LICENSEPAGE_TEXT_TOP "${APP_NAME} は GNU GPL 第3版以降の下で配布されるフリーソフトウェアです。"
!define MUI_LICENSEPAGE_TEXT_BOTTOM "このライセンスへの同意は必要ありません。「次へ」を押して続けてください。"
!define MUI_LICENSEPAGE_BUTTON "次へ(&N) >"
!insertmacro MUI_PAGE_LICENSE "${LICENSE_PAGE}"
!insertmacro MULTIUSER_PAGE_INSTALLMODE
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_RUN "$INSTDIR\tavrelle.exe"
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "Japanese"

VIProductVersion "${VERSION_QUAD}"
VIFileVersion "${VERSION_QUAD}"
VIAddVersionKey /LANG=${LANG_JAPANESE} "ProductName" "${APP_NAME}"
VIAddVersionKey /LANG=${LANG_JAPANESE} "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_JAPANESE} "FileVersion" "${VERSION_QUAD}"
VIAddVersionKey /LANG=${LANG_JAPANESE} "FileDescription" "${APP_NAME} セットアップ"
VIAddVersionKey /LANG=${LANG_JAPANESE} "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=${LANG_JAPANESE} "LegalCopyright" "${COPYRIGHT}"
VIAddVersionKey /LANG=${LANG_JAPANESE} "Comments" "${LICENSE_NOTICE}"

; While tavrelle.exe runs, its files can be neither replaced nor removed: asks that it be closed
; and checks again, or ends the setup (a silent one at once, with exit code 2) before anything
; has changed. Called when the setup starts, and again right before the files change, since the
; program may have been started while the pages were shown.
!macro WAIT_UNTIL_CLOSED UN
Function ${UN}WaitUntilClosed
  ${Do}
    ; SYNCHRONIZE; a mutex of another user's program cannot be opened but is there all the same.
    System::Call 'kernel32::OpenMutexW(i 0x00100000, i 0, w "${RUNNING_MUTEX}") p.r0 ?e'
    Pop $1
    ${If} $0 P<> 0
      System::Call 'kernel32::CloseHandle(p r0)'
    ${ElseIf} $1 <> 5  ; ERROR_ACCESS_DENIED
      ${Break}
    ${EndIf}
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION \
      "${APP_NAME} (tavrelle.exe) が実行中です。$\r$\n終了してから「再試行」を押してください。" \
      /SD IDCANCEL IDRETRY again
    SetErrorLevel 2
    Quit
    again:
  ${Loop}
FunctionEnd
!macroend
!insertmacro WAIT_UNTIL_CLOSED ""
!insertmacro WAIT_UNTIL_CLOSED "un."

; One installed copy: a copy of the other kind (per machine when this setup installs per user, or
; the reverse) is removed by its own quiet uninstall command, after asking (a silent setup removes
; it), before anything of this one is written. Declined, or failing, the setup ends with nothing
; changed.
Function RemoveOtherCopy
  ${If} $MultiUser.InstallMode == "AllUsers"
    ReadRegStr $0 HKCU "${UNINSTALL_KEY}" "QuietUninstallString"
    ReadRegStr $1 HKCU "${UNINSTALL_KEY}" "InstallLocation"
    StrCpy $2 "このユーザー用"
  ${Else}
    ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "QuietUninstallString"
    ReadRegStr $1 HKLM "${UNINSTALL_KEY}" "InstallLocation"
    StrCpy $2 "すべてのユーザー用"
  ${EndIf}
  ${If} $0 == ""
    Return
  ${EndIf}
  MessageBox MB_YESNO|MB_ICONQUESTION \
    "${APP_NAME} の$2のインストールが $1 にあります。$\r$\n2 つ目は作らず、それを削除してから続けますか？" \
    /SD IDYES IDYES remove
  SetErrorLevel 1
  Quit
  remove:
  DetailPrint "$2のインストールを削除しています: $1"
  ExecWait $0 $3
  ${If} $3 <> 0
    MessageBox MB_OK|MB_ICONSTOP \
      "$2のインストール ($1) を削除できませんでした (終了コード $3)。$\r$\nセットアップを終了します。何も変更していません。" \
      /SD IDOK
    SetErrorLevel 2
    Quit
  ${EndIf}
FunctionEnd

Function .onInit
  !insertmacro MULTIUSER_INIT
  Call WaitUntilClosed
FunctionEnd

Function un.onInit
  !insertmacro MULTIUSER_UNINIT
  Call un.WaitUntilClosed
FunctionEnd

; The uninstaller and its entry come first: whatever of the files is copied, something removes it.
; The entry's commands run the uninstaller in place (_?=, the last argument, unquoted even with
; spaces), so that whoever runs them waits until the files are gone and gets its exit code: 0
; when they are, 2 when the program runs and nothing was removed. Run otherwise, the uninstaller
; hands over to a copy of itself and returns 0 at once.
Section
  Call WaitUntilClosed
  Call RemoveOtherCopy
  SetOutPath "$INSTDIR"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayName" "${APP_NAME}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\tavrelle.exe,0"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "UninstallString" \
    '"$INSTDIR\uninstall.exe" /$MultiUser.InstallMode _?=$INSTDIR'
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "QuietUninstallString" \
    '"$INSTDIR\uninstall.exe" /$MultiUser.InstallMode /S _?=$INSTDIR'
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoRepair" 1
  File /r "${STAGE}\*.*"
  CreateShortCut "$SMPROGRAMS\${APP_NAME}.lnk" "$INSTDIR\tavrelle.exe" "" "$INSTDIR\tavrelle.exe" 0
  CreateShortCut "$SMPROGRAMS\${APP_NAME} の使い方.lnk" "$INSTDIR\guide\index.html"
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "EstimatedSize" "$0"
SectionEnd

; Run in place (_?=, as the uninstall entry runs it), the uninstaller cannot remove its own file,
; which the program of a running process is, and which it holds open to read its data. Once
; nothing more is read, that handle is closed (found among the process's handles by the file's
; path) and the file moved to the temporary folder, as the file of a running program may be;
; from there it goes at the next restart where that may be asked for.
Function un.MoveRunningUninstaller
  StrCpy $1 4
  ${Do}
    System::Call 'kernel32::GetFinalPathNameByHandleW(p r1, w .r2, i ${NSIS_MAX_STRLEN}, i 0) i.r3'
    ${If} $3 > 0
    ${AndIf} $2 == "\\?\$INSTDIR\uninstall.exe"
      System::Call 'kernel32::CloseHandle(p r1)'
    ${EndIf}
    IntOp $1 $1 + 4
  ${LoopUntil} $1 > 16384
  GetTempFileName $0
  Delete $0
  Rename "$INSTDIR\uninstall.exe" $0
  Delete /REBOOTOK $0
FunctionEnd

; Only the package's own files go, so a folder chosen by hand keeps whatever else it holds. A file
; that cannot be removed (opened by another program) keeps the uninstaller and its entry, so that
; the rest can still be removed later.
Section "Uninstall"
  Call un.WaitUntilClosed
  ClearErrors
  !include "${FILES}"
  ${If} ${Errors}
    DetailPrint "削除できないファイルがあります。アンインストールの情報は残します。"
    MessageBox MB_OK|MB_ICONEXCLAMATION \
      "使用中のファイルがあり、すべては削除できませんでした。$\r$\nプログラムを終了してから、もう一度アンインストールしてください。" \
      /SD IDOK
    SetErrorLevel 2
  ${Else}
    Delete "$SMPROGRAMS\${APP_NAME}.lnk"
    Delete "$SMPROGRAMS\${APP_NAME} の使い方.lnk"
    Delete "$INSTDIR\uninstall.exe"
    ${If} ${FileExists} "$INSTDIR\uninstall.exe"
      Call un.MoveRunningUninstaller
    ${EndIf}
    RMDir "$INSTDIR"
    DeleteRegKey SHCTX "${UNINSTALL_KEY}"
  ${EndIf}
SectionEnd
