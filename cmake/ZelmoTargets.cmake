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

# One layer of the application library (app/CMakeLists.txt): an object library of the sources in
# app/<DIR>, compiled against an include root that holds app/<DIR> alone (a symbolic link in the
# build tree) plus the roots of the layers it DEPENDS on. An include of any other layer finds no
# file. Settings every layer shares (precompiled headers, …) belong here.
function(zelmo_add_layer name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "DIR" "DEPENDS")
  set(target "zelmo_app_${name}")
  zelmo_glob_sources(srcs "${CMAKE_CURRENT_SOURCE_DIR}/${arg_DIR}")
  add_library(${target} OBJECT ${srcs})

  set(root "${CMAKE_CURRENT_BINARY_DIR}/layer_roots/${name}")
  file(MAKE_DIRECTORY "${root}")
  file(CREATE_LINK "${CMAKE_CURRENT_SOURCE_DIR}/${arg_DIR}" "${root}/${arg_DIR}" SYMBOLIC)
  target_include_directories(${target} PUBLIC "${root}")

  target_link_libraries(${target} PUBLIC zelmo_app_dependencies)
  foreach(dep IN LISTS arg_DEPENDS)
    target_link_libraries(${target} PUBLIC "zelmo_app_${dep}")
  endforeach()
  # Its objects go into a shared library. Its moc run needs nothing the layers below generate:
  # without the origin's dependencies it need not wait for their compiles, so the layers build
  # side by side.
  set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE ON AUTOGEN_ORIGIN_DEPENDS OFF)
  # Every layer compiles with the same flags, so one precompiled header serves them all.
  if(TARGET zelmo_app_core AND NOT name STREQUAL "core")
    target_precompile_headers(${target} REUSE_FROM zelmo_app_core)
  else()
    target_precompile_headers(${target} PRIVATE ${ZELMO_PCH_HEADERS})
  endif()
endfunction()
