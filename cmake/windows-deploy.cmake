# Run by the target tavrelle_package (windows-package.cmake) with cmake -P.
cmake_minimum_required(VERSION 3.25)
set(stage ${OUTPUT_DIR}/${NAME})
file(REMOVE_RECURSE ${stage})
file(MAKE_DIRECTORY ${stage})

# The program, Qt and the C++ runtime beside each other; the plugins and the translation where
# qt.conf says.
file(COPY ${EXE} DESTINATION ${stage})
foreach(module Core Gui Widgets)
  file(COPY ${QT_BIN}/Qt6${module}.dll DESTINATION ${stage})
endforeach()
file(COPY ${RUNTIME_DLLS} DESTINATION ${stage})
file(COPY ${SOURCE_DIR}/packaging/qt.conf DESTINATION ${stage})
file(COPY ${QT_PLUGINS}/platforms/qwindows.dll DESTINATION ${stage}/plugins/platforms)
file(COPY ${QT_PLUGINS}/styles/qwindowsvistastyle.dll DESTINATION ${stage}/plugins/styles)
# Qt Qml (scripts/windows-qtdeclarative), the script engine of `tavrelle sheet`.
if(QML)
  file(COPY ${QML}/bin/Qt6Qml.dll DESTINATION ${stage})
endif()
file(GLOB image_formats ${QT_PLUGINS}/imageformats/*.dll)
file(COPY ${image_formats} DESTINATION ${stage}/plugins/imageformats)
file(COPY ${TRANSLATIONS}/qtbase_ja.qm DESTINATION ${stage}/translations)
# The Japanese guide (docs/), which F1 opens: guide/index.html and its pictures.
file(COPY ${GUIDE}/ DESTINATION ${stage}/guide)
# The readers' libraries (libtiff, Poppler, ...) and Qt's TIFF and WebP plug-ins, when built.
if(READERS)
  file(GLOB reader_dlls ${READERS}/bin/*.dll)
  file(COPY ${reader_dlls} DESTINATION ${stage})
  file(GLOB reader_plugins ${READERS}/plugins/imageformats/*.dll)
  file(COPY ${reader_plugins} DESTINATION ${stage}/plugins/imageformats)
endif()
# The program and the runtime DLLs come with their symbols (Qt's were stripped when installed).
foreach(binary tavrelle.exe libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
  execute_process(COMMAND ${STRIP} --strip-unneeded ${stage}/${binary} COMMAND_ERROR_IS_FATAL ANY)
endforeach()

# The program's licence, and the licence texts of what is shipped.
file(COPY_FILE ${SOURCE_DIR}/LICENSE ${stage}/LICENSE.txt)
file(COPY ${QT_PREFIX}/licenses/ DESTINATION ${stage}/licenses/qt)
if(QML)
  file(COPY ${QML}/licenses/ DESTINATION ${stage}/licenses/qt-qml)
endif()
if(READERS)
  file(COPY ${READERS}/licenses/ DESTINATION ${stage}/licenses)
endif()
file(COPY_FILE /usr/share/doc/gcc-mingw-w64-base/copyright
     ${stage}/licenses/gcc-runtime-libraries.txt)
file(COPY_FILE /usr/share/doc/mingw-w64-common/copyright ${stage}/licenses/mingw-w64.txt)
file(COPY_FILE /usr/share/doc/qt6-translations-l10n/copyright
     ${stage}/licenses/qt-translations.txt)
if(ICU_LICENSE)
  file(COPY_FILE ${ICU_LICENSE} ${stage}/licenses/icu.txt)
endif()
# The press profile built into the program (src/imaging/profiles).
file(COPY ${SOURCE_DIR}/src/imaging/profiles/LICENSE-CC0.txt ${SOURCE_DIR}/src/imaging/profiles/README.md
     DESTINATION ${stage}/licenses/cgats001-profile)
# Poppler's Adobe-Japan1 data, in share/poppler beside its DLL where it looks for it.
if(READERS AND EXISTS ${READERS}/share/poppler)
  file(COPY ${READERS}/share/poppler DESTINATION ${stage}/share)
endif()

# licenses/SOURCES.txt: the Debian source and exact version of everything shipped that is not
# ours, each with the line that fetches it. The readers' are those scripts/windows-readers took;
# Qt's, ICU's and the rest are those of the installed packages their scripts build from.
function(debian_source_of package out)
  execute_process(COMMAND dpkg-query -W "-f=\${source:Package} \${source:Version}" ${package}
                  OUTPUT_VARIABLE line RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "SOURCES.txt: the Debian package ${package} is not installed")
  endif()
  set(${out} "${line}" PARENT_SCOPE)
endfunction()
set(sources "")
if(READERS AND EXISTS ${READERS}/sources.txt)
  file(STRINGS ${READERS}/sources.txt sources)
endif()
set(packages qt6-base-dev-tools libicu-dev qt6-translations-l10n)
if(QML)
  list(APPEND packages qt6-declarative-dev)
endif()
foreach(package IN LISTS packages)
  debian_source_of(${package} line)
  list(APPEND sources "${line}")
endforeach()
foreach(dll IN LISTS RUNTIME_DLLS)
  file(REAL_PATH ${dll} real)
  execute_process(COMMAND dpkg-query -S ${real} OUTPUT_VARIABLE owner RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "SOURCES.txt: no Debian package holds ${real}")
  endif()
  string(REGEX REPLACE ":.*" "" owner "${owner}")
  debian_source_of(${owner} line)
  list(APPEND sources "${line}")
endforeach()
list(REMOVE_DUPLICATES sources)
list(SORT sources)
set(text "The sources of the libraries and data in this package, as Debian ships them (Debian 12).
Each is fetched by the line below it, with scripts/debian-source from the program's own source
(tavrelle-${VERSION}-source.tar.xz, beside this package), into the folder DIR; or with
apt-get source NAME=VERSION where the deb-src lines of Debian 12 are set up.

")
foreach(line IN LISTS sources)
  string(APPEND text "${line}\n    scripts/debian-source ${line} DIR\n")
endforeach()
file(WRITE ${stage}/licenses/SOURCES.txt "${text}")

# Every DLL that a file of the package imports is in the package or one that every Windows 10 has
# (so not icu.dll, which 1809 and earlier lack: ICU is linked into the program).
set(system_dlls
  advapi32 comdlg32 d3d9 d3d11 dwmapi dwrite dxgi gdi32 imm32 kernel32 msvcrt netapi32 ole32
  oleaut32 setupapi shcore shell32 shlwapi user32 userenv uxtheme version winmm ws2_32 wtsapi32
  authz mpr)
file(GLOB_RECURSE binaries ${stage}/*.exe ${stage}/*.dll)
file(GLOB_RECURSE shipped RELATIVE ${stage} ${stage}/*.dll)
set(shipped_names "")
foreach(file IN LISTS shipped)
  get_filename_component(name ${file} NAME)
  string(TOLOWER ${name} name)
  list(APPEND shipped_names ${name})
endforeach()
foreach(binary IN LISTS binaries)
  execute_process(COMMAND ${OBJDUMP} -p ${binary} OUTPUT_VARIABLE dump COMMAND_ERROR_IS_FATAL ANY)
  string(REGEX MATCHALL "DLL Name: [^\n]+" imports "${dump}")
  foreach(import IN LISTS imports)
    string(REGEX REPLACE "DLL Name: " "" dll "${import}")
    string(STRIP "${dll}" dll)
    string(TOLOWER "${dll}" dll)
    string(REGEX REPLACE "\\.dll$" "" base "${dll}")
    if(NOT dll IN_LIST shipped_names AND NOT base IN_LIST system_dlls
       AND NOT base MATCHES "^api-ms-win-")
      message(FATAL_ERROR "${binary} needs ${dll}, which is neither shipped nor Windows'")
    endif()
  endforeach()
endforeach()

# The complete source beside the package: the repository at the commit built, as git has it.
set(source_archive ${OUTPUT_DIR}/tavrelle-${VERSION}-source.tar.xz)
file(REMOVE ${source_archive})
execute_process(COMMAND git -C ${SOURCE_DIR} rev-parse HEAD OUTPUT_QUIET ERROR_QUIET
                RESULT_VARIABLE no_repository)
if(no_repository)
  message(WARNING "${SOURCE_DIR} is no git repository: no source archive made")
else()
  execute_process(COMMAND git -C ${SOURCE_DIR} status --porcelain --untracked-files=no
                  OUTPUT_VARIABLE changed)
  if(changed)
    message(WARNING "the source archive holds the last commit, not the uncommitted changes")
  endif()
  execute_process(
    COMMAND git -C ${SOURCE_DIR} archive --format=tar --prefix=tavrelle-${VERSION}/ HEAD
    COMMAND xz -T0 -6
    OUTPUT_FILE ${source_archive} COMMAND_ERROR_IS_FATAL ANY)
endif()

# The zip: the folder itself, so that it unpacks as one.
file(REMOVE ${OUTPUT_DIR}/${NAME}.zip)
execute_process(COMMAND ${CMAKE_COMMAND} -E tar cf ${NAME}.zip --format=zip ${NAME}
                WORKING_DIRECTORY ${OUTPUT_DIR} COMMAND_ERROR_IS_FATAL ANY)

# The installer, with an uninstaller that removes the package's own files and folders only.
if(NOT MAKENSIS)
  message(WARNING "makensis (Debian nsis) is missing: no installer made")
  return()
endif()
file(GLOB_RECURSE files RELATIVE ${stage} LIST_DIRECTORIES false ${stage}/*)
file(GLOB_RECURSE folders RELATIVE ${stage} LIST_DIRECTORIES true ${stage}/*)
set(lines "")
foreach(file IN LISTS files)
  string(REPLACE "/" "\\" file "${file}")
  string(APPEND lines "Delete \"$INSTDIR\\${file}\"\n")
endforeach()
list(REMOVE_ITEM folders ${files})
list(SORT folders ORDER DESCENDING)  # a folder after the folders inside it
foreach(folder IN LISTS folders)
  string(REPLACE "/" "\\" folder "${folder}")
  string(APPEND lines "RMDir \"$INSTDIR\\${folder}\"\n")
endforeach()
file(WRITE ${OUTPUT_DIR}/uninstall-files.nsh "${lines}")
# The installer's licence page: the licence's English text between a few Japanese lines,
# as UTF-8 with its byte order mark, which a Unicode installer reads so.
file(READ ${SOURCE_DIR}/packaging/license-page-top.txt page_top)
file(READ ${SOURCE_DIR}/packaging/license-page-bottom.txt page_bottom)
file(READ ${SOURCE_DIR}/LICENSE license_text)
string(REPLACE "@VERSION@" "${VERSION}" page_top "${page_top}")
string(ASCII 239 187 191 bom)
file(WRITE ${OUTPUT_DIR}/license-page.txt "${bom}${page_top}${license_text}${page_bottom}")
file(REMOVE ${OUTPUT_DIR}/${NAME}-setup.exe)
execute_process(
  COMMAND ${MAKENSIS} -V2 -INPUTCHARSET UTF8 -DVERSION=${VERSION} -DVERSION_QUAD=${VERSION_QUAD}
          "-DPRODUCT=${PRODUCT}" "-DPUBLISHER=${PUBLISHER}" "-DCOPYRIGHT=${COPYRIGHT}"
          "-DLICENSE_NOTICE=${LICENSE_NOTICE}" -DLICENSE_PAGE=${OUTPUT_DIR}/license-page.txt
          -DICON=${ICON} -DSTAGE=${stage}
          -DOUTFILE=${OUTPUT_DIR}/${NAME}-setup.exe -DFILES=${OUTPUT_DIR}/uninstall-files.nsh
          ${SOURCE_DIR}/packaging/tavrelle.nsi
  COMMAND_ERROR_IS_FATAL ANY)
