# Shared helpers for targets of this tree.

# Sources of a directory tree, picked up as files are added (no list to edit when work lands in parallel).
function(zelmo_glob_sources out dir)
  file(GLOB_RECURSE _srcs CONFIGURE_DEPENDS "${dir}/*.cpp" "${dir}/*.h")
  set(${out} ${_srcs} PARENT_SCOPE)
endfunction()

# One GoogleTest program per test directory; each test case becomes a CTest test.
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
  gtest_discover_tests(${target}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS "${label}" TIMEOUT 120)
endfunction()
