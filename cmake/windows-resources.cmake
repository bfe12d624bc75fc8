# The Windows program's resources, all made from this build: the icon rendered from our drawing
# (windows-icon.cmake, with Debian's ImageMagick), the manifest and the version information from
# the project's one version. Used by src/app (the exe) and the installer (windows-package.cmake).
enable_language(RC)
set(TAVRELLE_PACKAGE_NAME tavrelle-windows-x64)  # the zip and the installer
set(TAVRELLE_PUBLISHER "InDesign Tavrelle Project")
set(TAVRELLE_COPYRIGHT "Copyright (C) 2026 InDesign Tavrelle Project. GPL-3.0-or-later")
# The licence notice in the version information (its Comments) and the installer's.
set(TAVRELLE_LICENSE_NOTICE
    "This program is free software under the GNU General Public License, version 3 or any later version, WITHOUT ANY WARRANTY. See LICENSE.txt.")
set(TAVRELLE_FILE_DESCRIPTION "${PROJECT_DESCRIPTION} (写真をInDesignのグリッドに配置)")
set(version_parts ${PROJECT_VERSION_MAJOR} ${PROJECT_VERSION_MINOR})
foreach(part PATCH TWEAK)
  if("${PROJECT_VERSION_${part}}" STREQUAL "")
    list(APPEND version_parts 0)
  else()
    list(APPEND version_parts ${PROJECT_VERSION_${part}})
  endif()
endforeach()
list(JOIN version_parts "." TAVRELLE_VERSION_QUAD)
list(JOIN version_parts "," TAVRELLE_VERSION_COMMAS)

find_program(TAVRELLE_CONVERT convert)  # Debian's imagemagick (scripts/install-deps)
if(NOT TAVRELLE_CONVERT)
  message(FATAL_ERROR "ImageMagick's convert renders the program's icon: install imagemagick")
endif()
set(TAVRELLE_ICON_FILE ${CMAKE_BINARY_DIR}/resources/tavrelle.ico)
set(TAVRELLE_MANIFEST_FILE ${CMAKE_BINARY_DIR}/resources/tavrelle.manifest)
set(icon_drawing ${PROJECT_SOURCE_DIR}/packaging/tavrelle-icon.svg)
add_custom_command(OUTPUT ${TAVRELLE_ICON_FILE}
  COMMAND ${CMAKE_COMMAND} -DCONVERT=${TAVRELLE_CONVERT} -DSVG=${icon_drawing}
          -DOUTPUT=${TAVRELLE_ICON_FILE} -P ${CMAKE_CURRENT_LIST_DIR}/windows-icon.cmake
  DEPENDS ${icon_drawing} ${CMAKE_CURRENT_LIST_DIR}/windows-icon.cmake
  COMMENT "The program's icon: ${TAVRELLE_ICON_FILE}"
  VERBATIM)
add_custom_target(tavrelle_icon DEPENDS ${TAVRELLE_ICON_FILE})
configure_file(${PROJECT_SOURCE_DIR}/packaging/tavrelle.manifest.in ${TAVRELLE_MANIFEST_FILE} @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/packaging/tavrelle.rc.in
               ${CMAKE_BINARY_DIR}/resources/tavrelle.rc @ONLY)

# Adds the resources to the program target.
function(tavrelle_add_windows_resources target)
  target_sources(${target} PRIVATE ${CMAKE_BINARY_DIR}/resources/tavrelle.rc)
  set_source_files_properties(${CMAKE_BINARY_DIR}/resources/tavrelle.rc PROPERTIES
    OBJECT_DEPENDS "${TAVRELLE_ICON_FILE};${TAVRELLE_MANIFEST_FILE}")
  add_dependencies(${target} tavrelle_icon)
endfunction()
