# The benchmarks of the Windows build, run under Wine by scripts/bench-windows. Google Benchmark
# is built by the cross compiler from Debian's own source of the version the Linux build uses,
# fetched once into the build tree.
set(benchmark_version 1.7.1)
set(benchmark_root ${CMAKE_BINARY_DIR}/benchmark-source)
if(NOT EXISTS ${benchmark_root}/benchmark-${benchmark_version}/CMakeLists.txt)
  execute_process(
    COMMAND ${PROJECT_SOURCE_DIR}/scripts/debian-source benchmark ${benchmark_version}-1
            ${benchmark_root}
    RESULT_VARIABLE fetch_failed OUTPUT_QUIET)
  if(fetch_failed)
    message(FATAL_ERROR "Debian's benchmark ${benchmark_version} source could not be fetched")
  endif()
endif()
# Debian's source reads no version from git; this makes it take its project() version.
set(GIT_VERSION 0.0.0)
set(BENCHMARK_ENABLE_TESTING OFF CACHE BOOL "" FORCE)
set(BENCHMARK_ENABLE_GTEST_TESTS OFF CACHE BOOL "" FORCE)
set(BENCHMARK_ENABLE_INSTALL OFF CACHE BOOL "" FORCE)
set(BENCHMARK_ENABLE_WERROR OFF CACHE BOOL "" FORCE)
add_subdirectory(${benchmark_root}/benchmark-${benchmark_version} ${CMAKE_BINARY_DIR}/benchmark
                 EXCLUDE_FROM_ALL)

# A placement run against the COM test server (tests/com).
add_executable(com_run_bench EXCLUDE_FROM_ALL com_run_bench_win.cpp)
target_link_libraries(com_run_bench PRIVATE
  tavrelle_options tavrelle_gui tavrelle_com tavrelle_fake_host tavrelle_test_server
  benchmark::benchmark)
target_include_directories(com_run_bench PRIVATE
  ${PROJECT_SOURCE_DIR}/tests/support ${PROJECT_SOURCE_DIR}/tests/com)
