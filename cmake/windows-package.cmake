# The Windows package of the cross build: the target tavrelle_package makes, in package/ of the
# build tree, a folder that runs from anywhere (tavrelle.exe, the Qt DLLs and plugins it needs, the
# readers' libraries and image plug-ins of scripts/windows-readers, the mingw-w64 runtime DLLs, Qt's
# Japanese translation, qt.conf, the guide and the licence texts), its zip, the source archive and
# an installer made with makensis (Debian's nsis) when that is there. See windows-deploy.cmake.
if(NOT MINGW)
  return()  # an MSVC build deploys with windeployqt (see the README)
endif()

# ICU is linked into the program (windows-icu.cmake); its licence ships beside Qt's.
set(icu_license "")
if(TAVRELLE_ICU_LIBRARY)
  get_filename_component(icu_license ${TAVRELLE_ICU_LIBRARY} DIRECTORY)
  set(icu_license ${icu_license}/LICENSE)
endif()
set(TAVRELLE_QT_TRANSLATIONS /usr/share/qt6/translations CACHE PATH
    "Qt's translations (Debian qt6-translations-l10n); qtbase_ja.qm is shipped")
find_program(TAVRELLE_MAKENSIS makensis)
find_program(TAVRELLE_OBJDUMP NAMES x86_64-w64-mingw32-objdump objdump)

set(runtime_dlls "")
foreach(dll libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
                  OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT IS_ABSOLUTE "${path}")
    message(FATAL_ERROR "the mingw-w64 runtime ${dll} was not found")
  endif()
  list(APPEND runtime_dlls ${path})
endforeach()

add_custom_target(tavrelle_package
  COMMAND ${CMAKE_COMMAND}
    -DEXE=$<TARGET_FILE:tavrelle>
    -DQT_BIN=$<TARGET_FILE_DIR:Qt6::Core>
    -DQT_PREFIX=${QT6_INSTALL_PREFIX}
    -DQT_PLUGINS=${QT6_INSTALL_PREFIX}/${QT6_INSTALL_PLUGINS}
    -DREADERS=${TAVRELLE_WINDOWS_READERS}
    -DQML=${TAVRELLE_WINDOWS_QML}
    -DTRANSLATIONS=${TAVRELLE_QT_TRANSLATIONS}
    "-DRUNTIME_DLLS=${runtime_dlls}"
    -DICU_LICENSE=${icu_license}
    -DSOURCE_DIR=${PROJECT_SOURCE_DIR}
    -DGUIDE=${TAVRELLE_GUIDE_DIR}
    -DOUTPUT_DIR=${CMAKE_BINARY_DIR}/package
    -DNAME=${TAVRELLE_PACKAGE_NAME}
    -DVERSION=${PROJECT_VERSION}
    -DVERSION_QUAD=${TAVRELLE_VERSION_QUAD}
    "-DPRODUCT=${PROJECT_DESCRIPTION}"
    "-DPUBLISHER=${TAVRELLE_PUBLISHER}"
    "-DCOPYRIGHT=${TAVRELLE_COPYRIGHT}"
    "-DLICENSE_NOTICE=${TAVRELLE_LICENSE_NOTICE}"
    -DICON=${TAVRELLE_ICON_FILE}
    -DMAKENSIS=${TAVRELLE_MAKENSIS}
    -DOBJDUMP=${TAVRELLE_OBJDUMP}
    -DSTRIP=${CMAKE_STRIP}
    -P ${CMAKE_CURRENT_LIST_DIR}/windows-deploy.cmake
  DEPENDS tavrelle tavrelle_icon tavrelle_guide
  COMMENT "Windows package: ${TAVRELLE_PACKAGE_NAME}.zip and ${TAVRELLE_PACKAGE_NAME}-setup.exe"
  VERBATIM)
