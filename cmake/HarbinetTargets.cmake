# Shared settings for the project's own targets.

# Strict warnings, as errors, for code we write (not for third-party headers).
function(harbinet_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Werror
    # GCC 12 at -O2/-O3 reports std::variant<std::string> and std::string copies inlined from
    # libstdc++ as maybe-uninitialized / overlapping memcpy: known false positives (GCC PRs
    # 105562, 105329) that say nothing about our code.
    $<$<CXX_COMPILER_ID:GNU>:-Wno-maybe-uninitialized -Wno-restrict>)
endfunction()

# One GoogleTest executable per test folder: every .cpp below `dir` is compiled into `name`.
# `main` is the library with the program's main(): GTest::gtest_main, or the Qt one.
function(harbinet_add_test_area name dir main)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${dir}/*.cpp")
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  harbinet_warnings(${name})
  target_link_libraries(${name} PRIVATE HarbinetTestSupport ${ARGN} GTest::gmock ${main})
  # An area that needs a service around it (a private keyring, say) names a launcher script in
  # HARBINET_TEST_LAUNCHER_<name>; discovery and every test case then run through it.
  if(DEFINED HARBINET_TEST_LAUNCHER_${name})
    set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR "${HARBINET_TEST_LAUNCHER_${name}}")
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;TZ=UTC")
endfunction()
