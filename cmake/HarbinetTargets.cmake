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
  # An area that needs a service around it (a private keyring, say) names a launcher script in
  # HARBINET_TEST_LAUNCHER_<name>; discovery and every test case then run through it.
  if(DEFINED HARBINET_TEST_LAUNCHER_${name})
    set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR "${HARBINET_TEST_LAUNCHER_${name}}")
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;TZ=UTC")
endfunction()
