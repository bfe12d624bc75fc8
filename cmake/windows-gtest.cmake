# GoogleTest and GoogleMock for a cross build, compiled by the cross compiler from Debian's
# googletest sources (the Linux build uses the installed libraries instead).
if(TARGET GTest::gtest)
  return()
endif()
set(TAVRELLE_GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH
    "GoogleTest sources (Debian googletest), built by the cross compiler")
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(${TAVRELLE_GTEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
