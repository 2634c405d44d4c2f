# Shared settings for the project's own targets.

# Strict warnings, as errors, for code we write (not for third-party headers).
function(harbinet_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Werror)
endfunction()

# One GoogleTest executable per test folder: every .cpp below `dir` is compiled into `name`.
function(harbinet_add_test_area name dir)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${dir}/*.cpp")
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  harbinet_warnings(${name})
  target_link_libraries(${name} PRIVATE HarbinetTestSupport ${ARGN} GTest::gmock GTest::gtest_main)
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;TZ=UTC")
endfunction()
