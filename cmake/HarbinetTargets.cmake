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
  if(sources)
    harbinet_add_test_files(${name} "${sources}" ${main} ${ARGN})
  endif()
endfunction()

# One GoogleTest executable `name` of the given sources, registered with CTest.
function(harbinet_add_test_files name sources main)
  add_executable(${name} ${sources})
  harbinet_warnings(${name})
  target_link_libraries(${name} PRIVATE HarbinetTestSupport ${ARGN} GTest::gmock ${main})
  # An area that needs a service around it (a private keyring, say) names a launcher script in
  # HARBINET_TEST_LAUNCHER_<name>; discovery and every test case then run through it.
  if(DEFINED HARBINET_TEST_LAUNCHER_${name})
    set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR "${HARBINET_TEST_LAUNCHER_${name}}")
  endif()
  # Listing a large sanitised test program on a busy machine can take longer than the default
  # five seconds.
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;TZ=UTC")
endfunction()

# One role of the application: a static library of the .cpp/.h files directly in `folder`
# (relative to the current source folder). DEPS are the groups it builds on; every
# `#include "App/..."` or `#include "Features/..."` in the folder must name its own folder or
# one of theirs (transitively), or configuring fails: the layers only point one way.
#   harbinet_app_group(<target> <folder> [EXCLUDE file...] [DEPS group...]
#                      [LIBS private-lib...] [PUBLIC_LIBS lib...])
function(harbinet_app_group target folder)
  cmake_parse_arguments(arg "" "" "EXCLUDE;DEPS;LIBS;PUBLIC_LIBS" ${ARGN})
  set(dir "${CMAKE_CURRENT_SOURCE_DIR}/${folder}")
  file(GLOB sources CONFIGURE_DEPENDS "${dir}/*.cpp" "${dir}/*.h")
  foreach(excluded IN LISTS arg_EXCLUDE)
    list(REMOVE_ITEM sources "${dir}/${excluded}")
  endforeach()
  add_library(${target} STATIC ${sources})
  harbinet_warnings(${target})
  target_include_directories(${target} PUBLIC "${CMAKE_CURRENT_SOURCE_DIR}")
  target_link_libraries(${target} PUBLIC ${arg_DEPS} ${arg_PUBLIC_LIBS} PRIVATE ${arg_LIBS})

  set(allowed "${folder}")
  foreach(dep IN LISTS arg_DEPS)
    get_property(dep_allowed GLOBAL PROPERTY HARBINET_LAYER_${dep})
    list(APPEND allowed ${dep_allowed})
  endforeach()
  list(REMOVE_DUPLICATES allowed)
  set_property(GLOBAL PROPERTY HARBINET_LAYER_${target} "${allowed}")

  foreach(source IN LISTS sources)
    file(STRINGS "${source}" includes REGEX "^#include \"(App|Features)/")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^#include \"([^\"]+)/[^/\"]+\".*$" "\\1" included_folder "${line}")
      if(NOT included_folder IN_LIST allowed)
        file(RELATIVE_PATH where "${PROJECT_SOURCE_DIR}" "${source}")
        message(FATAL_ERROR "${where}: ${line} runs against the layers: ${folder} may use only ${allowed}")
      endif()
    endforeach()
  endforeach()
endfunction()
