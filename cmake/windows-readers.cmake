# The picture readers' libraries for mingw-w64 (libtiff, Little CMS, Poppler and the rest), built
# by scripts/windows-readers into the prefix TAVRELLE_WINDOWS_READERS. They are found the way the
# Linux build finds the system's, with find_package and pkg-config, but only in that prefix: never
# the build machine's own libraries. Without the prefix the readers that need them are stand-ins
# and those files are unreadable.
if(NOT MINGW)
  return()
endif()
set(TAVRELLE_WINDOWS_READERS "" CACHE PATH "The readers' libraries for Windows (scripts/windows-readers)")
if(NOT TAVRELLE_WINDOWS_READERS)
  message(STATUS "TAVRELLE_WINDOWS_READERS is not set: TIFF, PDF and AI files will be unreadable")
  return()
endif()
list(APPEND CMAKE_FIND_ROOT_PATH ${TAVRELLE_WINDOWS_READERS})
set(ENV{PKG_CONFIG_LIBDIR} ${TAVRELLE_WINDOWS_READERS}/lib/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")
# Qt's TIFF and WebP plug-ins for the programs of this build tree, where Qt looks for them beside
# the program (Wine passes no QT_* variable to a program, so QT_PLUGIN_PATH cannot point there).
file(COPY ${TAVRELLE_WINDOWS_READERS}/plugins/imageformats DESTINATION ${CMAKE_BINARY_DIR})
