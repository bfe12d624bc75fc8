# The system ICU of Windows 10 (1903) and later for mingw-w64, which has neither icu.h nor an import
# library: the target `icu` (the name the core links on Windows) gives our icu.h and an import
# library of system32\icu.dll made from icu.def. MSVC finds both in the Windows SDK instead.
if(NOT MINGW OR TARGET icu)
  return()
endif()
find_program(TAVRELLE_DLLTOOL NAMES x86_64-w64-mingw32-dlltool dlltool REQUIRED)
set(icu_dir ${CMAKE_CURRENT_LIST_DIR}/windows-icu)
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
