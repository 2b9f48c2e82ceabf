# Test programs and how CTest runs them.
#
# One GoogleTest program per test directory. Starting a test program (the application library, Qt,
# fonts, the offscreen platform) costs about a third of a CPU-second, more than most cases, so CTest
# runs one process per test suite: the suite's cases one after another, the suites of all programs
# side by side. (Measured at -j4 on the integration tests: 91 s and 114 CPU-s by suite, 102 s and
# 163 CPU-s by case.) A suite whose cases are each long enough to hold up a run on many cores runs
# one process per case instead (ZELMO_SUITES_BY_CASE). Suites and cases are read from the sources
# when CMake configures: no program has to be built and run to list them. The first test of each
# program also runs whatever suite or case CMake has not seen yet, so one added since the last
# configure still runs (under that first test's name).

set(ZELMO_TEST_GRAIN "suite" CACHE STRING
    "What one CTest test runs: a test suite, a case (each in its own process) or a whole test program")
set_property(CACHE ZELMO_TEST_GRAIN PROPERTY STRINGS suite case program)
set(ZELMO_SUITES_BY_CASE
  OneLanguageTest)  # a language a case, each 5-10 s

# Longest a case may run (seconds): the program ends, naming it, when one takes longer. The CTest
# time-out of a whole suite is only the backstop.
set(ZELMO_TEST_CASE_TIMEOUT 120)

# Screenshot generators: cases that only save pictures of screens in each look, width and language
# for a person to look at, and check nothing a picture shows. Each is a test of its own, labelled
# "screenshots" only, which scripts/test leaves out unless asked for (`scripts/test -L screenshots`;
# the pictures go under artifacts/ and screenshots/ of the build directory). Cases that check
# something about a picture are not generators.
set(ZELMO_SCREENSHOT_GENERATORS
  AccountPagesDevserverTest.Screenshots
  ChatComposerWidget.Screenshots
  ChatEditingTest.Screenshots
  ChatMapPageDevserverTest.ScreenshotsInEachLookAndLanguage
  ChatScreenshots.ComposerOptionsAndBannerInEveryLookWidthAndLanguage
  ChatsPageDevserverTest.Screenshots
  EventMapPreviewDevserverTest.ScreenshotsOfASystemMessageWithItsMap
  PointEditingTest.Screenshots
  ProfileDevserverTest.Screenshots
  SettingsDevserverTest.Screenshots)
set_property(GLOBAL PROPERTY ZELMO_SCREENSHOT_GENERATORS_FOUND)

# The suites and cases the sources define: `suites` as GoogleTest filter patterns ("Suite", or
# "*/Suite" for a parameterised suite, whatever its instantiation is called), `cases` as
# "Suite.Case" ("*/Suite.*" for a parameterised suite), `counts` the cases per suite.
function(zelmo_gtest_cases out_suites out_cases out_counts)
  set(name "[A-Za-z_][A-Za-z0-9_]*")
  set(space "[ \t\r\n]*")
  set(suites)
  set(cases)
  foreach(src ${ARGN})
    if(NOT src MATCHES "\\.cpp$")
      continue()
    endif()
    file(READ "${src}" text)
    string(REGEX MATCHALL "(^|[^A-Za-z0-9_])TEST(_F|_P)?\\(${space}${name}${space},${space}${name}" hits "${text}")
    foreach(hit ${hits})
      string(REGEX MATCH "TEST(_F|_P)?\\(${space}(${name})${space},${space}(${name})" _ "${hit}")
      if(CMAKE_MATCH_1 STREQUAL "_P")
        list(APPEND suites "*/${CMAKE_MATCH_2}")
        list(APPEND cases "*/${CMAKE_MATCH_2}.*")
      else()
        list(APPEND suites "${CMAKE_MATCH_2}")
        list(APPEND cases "${CMAKE_MATCH_2}.${CMAKE_MATCH_3}")
      endif()
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES cases)
  set(counts)
  foreach(suite ${suites})
    list(APPEND counts "${suite}")
  endforeach()
  list(REMOVE_DUPLICATES suites)
  set(${out_suites} ${suites} PARENT_SCOPE)
  set(${out_cases} ${cases} PARENT_SCOPE)
  set(${out_counts} ${counts} PARENT_SCOPE)
endfunction()

# A test name for a filter pattern: "*/Suite" -> "Suite".
function(zelmo_test_name out pattern)
  string(REGEX REPLACE "^\\*/" "" n "${pattern}")
  string(REGEX REPLACE "\\.\\*$" "" n "${n}")
  set(${out} "${n}" PARENT_SCOPE)
endfunction()

# CTest tests for the test program `target` built from the sources, with the label, a test per
# `grain` (suite, case or program).
function(zelmo_add_gtests target label grain)
  zelmo_gtest_cases(suites cases counts ${ARGN})
  set(shots)
  foreach(shot ${ZELMO_SCREENSHOT_GENERATORS})
    if(shot IN_LIST cases)
      list(APPEND shots "${shot}")
      list(REMOVE_ITEM cases "${shot}")
      set_property(GLOBAL APPEND PROPERTY ZELMO_SCREENSHOT_GENERATORS_FOUND "${shot}")
    endif()
  endforeach()

  if(grain STREQUAL "case")
    set(units ${cases})
  elseif(grain STREQUAL "program")
    set(units "*")
  else()
    set(units)
    foreach(suite ${suites})
      if(suite IN_LIST ZELMO_SUITES_BY_CASE)
        foreach(case ${cases})
          if(case MATCHES "^${suite}\\.")
            list(APPEND units "${case}")
          endif()
        endforeach()
      else()
        list(APPEND units "${suite}.*")
      endif()
    endforeach()
  endif()

  set(env "ZELMO_TEST_CASE_TIMEOUT=${ZELMO_TEST_CASE_TIMEOUT}")
  list(LENGTH units n)
  set(first TRUE)
  foreach(unit ${units})
    if(first)
      # Everything but the other units: also what CMake has not seen.
      set(others ${units})
      list(REMOVE_ITEM others "${unit}")
      set(filter "*")
    else()
      set(others)
      set(filter "${unit}")
    endif()
    list(APPEND others ${shots})
    if(others)
      list(JOIN others ":" excluded)
      string(APPEND filter "-${excluded}")
    endif()
    if(unit STREQUAL "*")
      set(test_name "${target}")
    else()
      zelmo_test_name(test_name "${unit}")
    endif()
    # Each case may take its own time-out; the run of all of them gets that once per case.
    if(unit MATCHES "\\.\\*$")
      string(REGEX REPLACE "\\.\\*$" "" suite "${unit}")
      set(k 0)
      foreach(s ${counts})
        if(s STREQUAL suite)
          math(EXPR k "${k} + 1")
        endif()
      endforeach()
    elseif(unit STREQUAL "*")
      list(LENGTH cases k)
    else()
      set(k 1)
    endif()
    if(first)
      math(EXPR k "${k} + 4")
    endif()
    math(EXPR timeout "${ZELMO_TEST_CASE_TIMEOUT} * ${k}")
    add_test(NAME "${test_name}" COMMAND ${target} "--gtest_filter=${filter}")
    set_tests_properties("${test_name}" PROPERTIES LABELS "${label}" TIMEOUT ${timeout} ENVIRONMENT "${env}")
    set(first FALSE)
  endforeach()

  foreach(shot ${shots})
    add_test(NAME "${shot}" COMMAND ${target} "--gtest_filter=${shot}")
    set_tests_properties("${shot}" PROPERTIES LABELS "screenshots" TIMEOUT ${ZELMO_TEST_CASE_TIMEOUT}
                         ENVIRONMENT "${env}")
  endforeach()
endfunction()

# One GoogleTest program per test directory, named test_<kind>_<directory>.
# Label: the directory's area ("store", "net", "ui") or "unit"; integration tests get "integration".
function(zelmo_add_test_dir dir kind)
  get_filename_component(area "${dir}" NAME)
  zelmo_glob_sources(srcs "${dir}")
  if(NOT srcs)
    return()
  endif()
  set(target "test_${kind}_${area}")
  add_executable(${target} ${srcs})
  target_link_libraries(${target} PRIVATE zelmo_test_support)
  target_precompile_headers(${target} REUSE_FROM zelmo_test_support)
  if(kind STREQUAL "integration")
    set(label "integration")
  elseif(area MATCHES "^(store|net|ui)$")
    set(label "${area}")
  else()
    set(label "unit")
  endif()
  zelmo_add_gtests(${target} ${label} ${ZELMO_TEST_GRAIN} ${srcs})
endfunction()

# Says which listed screenshot generators no test program defines (renamed or gone).
function(zelmo_check_screenshot_generators)
  get_property(found GLOBAL PROPERTY ZELMO_SCREENSHOT_GENERATORS_FOUND)
  foreach(shot ${ZELMO_SCREENSHOT_GENERATORS})
    if(NOT shot IN_LIST found)
      message(WARNING "Screenshot generator ${shot} is in no test program (cmake/ZelmoTests.cmake)")
    endif()
  endforeach()
endfunction()
