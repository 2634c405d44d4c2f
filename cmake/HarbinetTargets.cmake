# Shared settings for the project's own targets.

# Strict warnings, as errors, for code we write (not for third-party headers).
function(harbinet_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Werror
    # GCC 12 at -O2/-O3 reports std::variant<std::string> and std::string copies inlined from
    # libstdc++ as maybe-uninitialized / overlapping memcpy: known false positives (GCC PRs
    # 105562, 105329) that say nothing about our code.
    $<$<CXX_COMPILER_ID:GNU>:-Wno-maybe-uninitialized -Wno-restrict>)
endfunction()

# Test files are compiled in batches (a unity build): a test file spends most of its compile
# time on what it shares with its neighbours (GoogleTest, JSON, Qt, the fixtures' headers, and
# the code generated for every inline function they use), so one compile of a batch costs
# about half of compiling its files one by one. The programs come out smaller too: each
# translation unit carries the sanitizers' records for every inline function it uses, and a
# sanitised program registers all of them at every start, which every test case (a process of
# its own) pays again. A file's own helpers in its anonymous namespace share the batch's
# translation unit with the other files' helpers: give them names of their own (or put a
# shared one in Tests/Support). HARBINET_UNITY_TESTS=OFF compiles file by file.
function(harbinet_unity_tests target)
  if(HARBINET_UNITY_TESTS)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON
      UNITY_BUILD_BATCH_SIZE ${HARBINET_UNITY_BATCH_SIZE})
  endif()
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
  harbinet_unity_tests(${name})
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

# The walls between targets. A target built from `folder` may include, among the headers that
# match `pattern` (the project's own folders), only those of its own folder and of the folders of
# the targets it builds on (DEPS, transitively) and any further folders named after DEPS. A build-time step reads every file of the target
# before it compiles, so an include that runs the wrong way stops the build, however it got
# there (a new file or an edited one).
function(harbinet_layer_walls target folder pattern sources deps)
  set(allowed "${folder}" ${ARGN})
  foreach(dep IN LISTS deps)
    get_property(dep_allowed GLOBAL PROPERTY HARBINET_LAYER_${dep})
    list(APPEND allowed ${dep_allowed})
  endforeach()
  list(REMOVE_DUPLICATES allowed)
  set_property(GLOBAL PROPERTY HARBINET_LAYER_${target} "${allowed}")

  set(walls "${CMAKE_CURRENT_BINARY_DIR}/walls/${target}")
  file(CONFIGURE OUTPUT "${walls}.cmake" CONTENT [[
set(target "@target@")
set(folder "@folder@")
set(pattern "@pattern@")
set(allowed "@allowed@")
set(sources "@sources@")
]] @ONLY)
  add_custom_command(OUTPUT "${walls}.stamp"
    COMMAND ${CMAKE_COMMAND} -DWALLS=${walls}.cmake -DROOT=${PROJECT_SOURCE_DIR}
            -P "${PROJECT_SOURCE_DIR}/cmake/CheckWalls.cmake"
    COMMAND ${CMAKE_COMMAND} -E touch "${walls}.stamp"
    DEPENDS ${sources} "${walls}.cmake" "${PROJECT_SOURCE_DIR}/cmake/CheckWalls.cmake"
    COMMENT "Checking the includes of ${target}" VERBATIM)
  add_custom_target(${target}Walls DEPENDS "${walls}.stamp")
  add_dependencies(${target} ${target}Walls)
endfunction()

# The folders of the Qt-free core, as its includes name them.
set(HARBINET_CORE_FOLDERS "(Records|Util|Recurrence|Holidays|Instances|Store|Secrets|Updates|Platform|Sync)/")

# The views (Features/) stand on the application model: of the core they name the plain records
# and value helpers, never the store or the sync, whose every write and follow-up is a verb of
# App/Model. Their includes are read against the application's folders and the core's alike;
# a core folder added later is refused to them until it is listed here.
set(HARBINET_VIEW_CORE_FOLDERS Records Util Recurrence Holidays Instances Secrets Updates Platform)
string(REGEX REPLACE "^\\((.*)\\)/$" "\\1" harbinet_core_names "${HARBINET_CORE_FOLDERS}")
set(HARBINET_VIEW_PATTERN "(App|Features|Program|${harbinet_core_names})/")

# One area of the Qt-free core: a static library of the .cpp/.h files directly in `folder`
# (relative to the current source folder), built on the areas named in DEPS and nothing else.
#   harbinet_core_area(<target> <folder> [DEPS area...] [LIBS private-lib...]
#                      [PUBLIC_LIBS lib...])
function(harbinet_core_area target folder)
  cmake_parse_arguments(arg "" "" "DEPS;LIBS;PUBLIC_LIBS" ${ARGN})
  set(dir "${CMAKE_CURRENT_SOURCE_DIR}/${folder}")
  file(GLOB sources CONFIGURE_DEPENDS "${dir}/*.cpp" "${dir}/*.h")
  add_library(${target} STATIC ${sources})
  harbinet_warnings(${target})
  target_include_directories(${target} PUBLIC "${CMAKE_CURRENT_SOURCE_DIR}")
  target_link_libraries(${target} PUBLIC ${arg_DEPS} ${arg_PUBLIC_LIBS} PRIVATE ${arg_LIBS})
  harbinet_layer_walls(${target} "${folder}" "${HARBINET_CORE_FOLDERS}" "${sources}" "${arg_DEPS}")
  set_property(GLOBAL APPEND PROPERTY HARBINET_CORE_TARGETS ${target})
endfunction()

# One role of the application: a static library of the .cpp/.h files directly in `folder`
# (relative to the current source folder). DEPS are the groups it builds on; every
# `#include "App/..."`, `#include "Features/..."` or `#include "Program/..."` in the folder must
# name its own folder or one of theirs (transitively), or the build stops: the layers only
# point one way. A view's folder (Features/...) is held to HARBINET_VIEW_CORE_FOLDERS as well.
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
  if(folder MATCHES "^Features/")
    harbinet_layer_walls(${target} "${folder}" "${HARBINET_VIEW_PATTERN}" "${sources}" "${arg_DEPS}"
      ${HARBINET_VIEW_CORE_FOLDERS})
  else()
    harbinet_layer_walls(${target} "${folder}" "(App|Features|Program)/" "${sources}" "${arg_DEPS}")
  endif()
endfunction()
