# Cross-compiles for 64-bit Windows with mingw-w64 (Debian g++-mingw-w64-x86-64), the posix-thread
# variant so that std::thread and friends exist. Everything is linked statically, so the programs
# run under Wine without the mingw runtime DLLs.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")

# Programs (the code generators of dependencies) come from the build host.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
