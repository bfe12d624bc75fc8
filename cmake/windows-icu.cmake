# The target `icu` (the name the core links on Windows) for mingw-w64, which has neither icu.h nor
# an ICU: with TAVRELLE_ICU_LIBRARY (scripts/windows-icu), ICU's common and i18n libraries and the
# collation data linked into the program, so that it runs where Windows has no icu.dll (Windows 10 1809, LTSC 2019, Server
# 2016/2019); without it, an import library of the system32\icu.dll of Windows 10 (1903) and later,
# made from icu.def. Either way the core sees our icu.h. MSVC finds the Windows SDK's instead.
if(NOT MINGW OR TARGET icu)
  return()
endif()
set(icu_dir ${CMAKE_CURRENT_LIST_DIR}/windows-icu)
set(TAVRELLE_ICU_LIBRARY "" CACHE FILEPATH "ICU for Windows (scripts/windows-icu)")
if(TAVRELLE_ICU_LIBRARY)
  add_library(icu STATIC IMPORTED GLOBAL)
  set_target_properties(icu PROPERTIES
    IMPORTED_LOCATION ${TAVRELLE_ICU_LIBRARY}
    IMPORTED_LINK_INTERFACE_LANGUAGES CXX
    INTERFACE_LINK_LIBRARIES advapi32
    INTERFACE_INCLUDE_DIRECTORIES ${icu_dir})
  return()
endif()
find_program(TAVRELLE_DLLTOOL NAMES x86_64-w64-mingw32-dlltool dlltool REQUIRED)
set(icu_import ${CMAKE_BINARY_DIR}/windows-icu/libicu.dll.a)
# Made while configuring (it takes no time); a change of icu.def configures again.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${icu_dir}/icu.def)
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/windows-icu)
execute_process(
  COMMAND ${TAVRELLE_DLLTOOL} --input-def ${icu_dir}/icu.def --dllname icu.dll
          --output-lib ${icu_import}
  COMMAND_ERROR_IS_FATAL ANY)
add_library(icu SHARED IMPORTED GLOBAL)
set_target_properties(icu PROPERTIES
  IMPORTED_IMPLIB ${icu_import}
  INTERFACE_INCLUDE_DIRECTORIES ${icu_dir})
