# Cross-compiles for 64-bit Windows with mingw-w64 (Debian g++-mingw-w64-x86-64), the posix-thread
# variant, against the shared runtime (libstdc++-6.dll, libgcc_s_seh-1.dll, libwinpthread-1.dll):
# Qt for Windows is built with it, and so is the program that links that Qt, so one C++ runtime is
# shared by every DLL of the package. (cmake/mingw-w64.cmake links statically instead.)
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_STRIP /usr/bin/x86_64-w64-mingw32-strip)

# Libraries and headers only from the mingw-w64 tree and the prefixes given, never from Linux;
# programs (moc, rcc, uic and other generators) from the build host.
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)
