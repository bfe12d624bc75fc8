# What the tests under Wine share (tests/com, tests/wine): finding the cross compiler and Wine, the
# cross build of this tree, the environment of a headless, quiet prefix, and the prefix's set-up
# and clean-up as a CTest fixture.

# TAVRELLE_MINGW_CXX, TAVRELLE_WINE and TAVRELLE_WINESERVER; TAVRELLE_WINE_FOUND is false when
# one is missing.
find_program(TAVRELLE_MINGW_CXX x86_64-w64-mingw32-g++-posix)
find_program(TAVRELLE_WINE wine)
find_program(TAVRELLE_WINESERVER wineserver PATHS /usr/lib/wine)
if(TAVRELLE_MINGW_CXX AND TAVRELLE_WINE AND TAVRELLE_WINESERVER)
  set(TAVRELLE_WINE_FOUND TRUE)
else()
  set(TAVRELLE_WINE_FOUND FALSE)
endif()

# The external project `name` that configures this tree again at `dir` with the mingw-w64
# toolchain file TOOLCHAIN (of cmake/) and CMAKE_ARGS, and builds TARGETS on every build.
function(tavrelle_windows_build name dir)
  cmake_parse_arguments(ARG "" "TOOLCHAIN" "TARGETS;CMAKE_ARGS" ${ARGN})
  include(ExternalProject)
  ExternalProject_Add(${name}
    SOURCE_DIR ${PROJECT_SOURCE_DIR}
    BINARY_DIR ${dir}
    CMAKE_ARGS
      -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/${ARG_TOOLCHAIN}
      -DCMAKE_BUILD_TYPE=Release
      ${ARG_CMAKE_ARGS}
    BUILD_COMMAND ${CMAKE_COMMAND} --build <BINARY_DIR> --target ${ARG_TARGETS}
    INSTALL_COMMAND ""
    BUILD_ALWAYS ON
    LOG_CONFIGURE ON
    LOG_BUILD ON
    LOG_OUTPUT_ON_FAILURE ON
  )
endfunction()

# The environment of a prefix at `prefix`, into `out`: headless and quiet (no debug channels, no
# offer to install Mono or Gecko), with the wineserver the set-up starts. Extra entries follow.
function(tavrelle_wine_environment out prefix)
  set(${out}
    WINEPREFIX=${prefix}
    WINEARCH=win64
    WINEDEBUG=-all
    WINEDLLOVERRIDES=mscoree,mshtml=
    WINESERVER=${TAVRELLE_WINESERVER}
    TAVRELLE_WINE=${TAVRELLE_WINE}
    ${ARGN}
    PARENT_SCOPE)
endfunction()

# Tests NAME.wine_setup and NAME.wine_cleanup around the fixture `fixture`: a fresh prefix made by
# tests/support/wine_prefix.sh with SETUP_ARGS (see there), in ENVIRONMENT, without a display.
function(tavrelle_wine_prefix_fixture name fixture)
  cmake_parse_arguments(ARG "" "" "ENVIRONMENT;SETUP_ARGS" ${ARGN})
  set(script ${PROJECT_SOURCE_DIR}/tests/support/wine_prefix.sh)
  add_test(NAME ${name}.wine_setup COMMAND ${script} setup ${ARG_SETUP_ARGS})
  add_test(NAME ${name}.wine_cleanup COMMAND ${script} cleanup)
  set_tests_properties(${name}.wine_setup ${name}.wine_cleanup PROPERTIES
    ENVIRONMENT "${ARG_ENVIRONMENT}"
    ENVIRONMENT_MODIFICATION "DISPLAY=unset:;WAYLAND_DISPLAY=unset:"
    TIMEOUT 180)
  set_tests_properties(${name}.wine_setup PROPERTIES FIXTURES_SETUP ${fixture})
  set_tests_properties(${name}.wine_cleanup PROPERTIES FIXTURES_CLEANUP ${fixture})
endfunction()
