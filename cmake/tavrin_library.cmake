# Each library shows its dependents only its public headers: includes are written
# from the repository root, but no target has the root on its include path. A
# library's headers are offered through include trees in the build folder,
# build/include/<tree>/<path from the root>, made of links to the real files:
# - <target>_internals: every file of the library's src/ but its .cpp files, for
#   the library itself and its tests;
# - the library's own include folder, build/include/<target>: its public headers
#   (all of src/ unless PUBLIC_HEADERS says which), for whatever links it.
# A header missing from a tree does not exist for the targets that see that tree,
# so an include of it fails to compile, however its path is written.

# tavrin_include_tree(<tree> <files>...): the folder build/include/<tree> with a
# link to each file at its path from the repository root, and an INTERFACE target
# <tree> that puts that folder on the include path of what links it.
function(tavrin_include_tree tree)
  set(dir "${CMAKE_BINARY_DIR}/include/${tree}")
  file(REMOVE_RECURSE "${dir}")
  foreach(file ${ARGN})
    file(RELATIVE_PATH path "${CMAKE_SOURCE_DIR}" "${file}")
    get_filename_component(folder "${dir}/${path}" DIRECTORY)
    file(MAKE_DIRECTORY "${folder}")
    file(CREATE_LINK "${file}" "${dir}/${path}" SYMBOLIC)
  endforeach()
  file(MAKE_DIRECTORY "${dir}")
  add_library(${tree} INTERFACE)
  target_include_directories(${tree} INTERFACE "${dir}")
  # Log records name a header read through the tree by its path from the root.
  target_compile_options(${tree} INTERFACE "-fmacro-prefix-map=${dir}/=")
endfunction()

# tavrin_library(<target> [PUBLIC_HEADERS <paths or globs under src/>...] [DEPS <targets>...]
#                [PRIVATE_DEPS <targets>...] [TEST_DEPS <targets>...])
# One library per top-level folder (or platform/ layer): every .cpp under src/ is
# built into it; every .cpp under tests/ into <target>_tests, run through CTest.
# DEPS are the library's direct dependencies, whose headers its dependents see
# too; PRIVATE_DEPS those only the library's own sources include; TEST_DEPS what
# its tests use besides the library and GoogleTest (the test helpers among them).
function(tavrin_library target)
  cmake_parse_arguments(ARG "" "" "PUBLIC_HEADERS;DEPS;PRIVATE_DEPS;TEST_DEPS" ${ARGN})
  set(src "${CMAKE_CURRENT_SOURCE_DIR}/src")
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${src}/*.cpp")
  file(GLOB_RECURSE files CONFIGURE_DEPENDS "${src}/*")
  set(headers ${files})
  list(FILTER headers EXCLUDE REGEX "\\.(cpp|js|ts)$")
  if(DEFINED ARG_PUBLIC_HEADERS)
    set(public "")
    foreach(pattern ${ARG_PUBLIC_HEADERS})
      file(GLOB matched "${src}/${pattern}")
      if(NOT matched)
        message(FATAL_ERROR "${target}: no public header ${pattern} in ${src}")
      endif()
      list(APPEND public ${matched})
    endforeach()
  else()
    set(public ${headers})
  endif()
  tavrin_include_tree(${target}_internals ${headers})
  tavrin_include_tree(${target}_public ${public})
  # Whoever reads the library's own headers needs what they include.
  target_link_libraries(${target}_internals INTERFACE ${ARG_PRIVATE_DEPS})

  if(sources)
    add_library(${target} STATIC ${sources})
    target_link_libraries(${target} PRIVATE ${target}_internals PUBLIC ${target}_public ${ARG_DEPS})
  else()
    add_library(${target} INTERFACE)
    target_link_libraries(${target} INTERFACE ${target}_public ${ARG_DEPS})
  endif()

  file(GLOB_RECURSE tests CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp")
  if(tests)
    add_executable(${target}_tests ${tests})
    # Its tests see the whole library, and the headers of tests/ (their fixtures).
    file(GLOB_RECURSE fixtures CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/tests/*")
    list(FILTER fixtures EXCLUDE REGEX "\\.cpp$")
    tavrin_include_tree(${target}_test_fixtures ${fixtures})
    target_link_libraries(${target}_tests PRIVATE ${target} ${target}_internals ${target}_test_fixtures ${ARG_TEST_DEPS}
                          GTest::gtest GTest::gmock tavrin_test_main tavrin_allocator)
    gtest_discover_tests(${target}_tests DISCOVERY_MODE PRE_TEST PROPERTIES TIMEOUT 300)
  endif()
endfunction()

# tavrin_plain_headers(<target> HEADERS <headers>... SEES <targets>...): compiles
# each header alone as a unit of the OBJECT library <target>, with only the
# include folders of SEES: an include those do not offer fails to compile, and
# what each header reads through its includes is in the build's record, where
# scripts/check-layers looks for Qt.
function(tavrin_plain_headers target)
  cmake_parse_arguments(ARG "" "" "HEADERS;SEES" ${ARGN})
  set(units "")
  foreach(header ${ARG_HEADERS})
    file(RELATIVE_PATH path "${CMAKE_SOURCE_DIR}" "${header}")
    string(REGEX REPLACE "\\.h$" ".cpp" unit "${CMAKE_CURRENT_BINARY_DIR}/${target}/${path}")
    file(CONFIGURE OUTPUT "${unit}" CONTENT "#include \"${path}\"\n")
    list(APPEND units "${unit}")
  endforeach()
  add_library(${target} OBJECT ${units})
  target_link_libraries(${target} PRIVATE ${ARG_SEES})
  set_target_properties(${target} PROPERTIES AUTOMOC OFF)
endfunction()
