# Helpers shared by every folder's CMakeLists.txt.

# tarvex_add_gtest(NAME <target> LABEL core|gui SOURCES ... [LIBS ...])
# Builds a GoogleTest program and registers each of its tests with CTest under LABEL.
# Tests run with the build's bin folder as working directory unless WORKDIR is given.
function(tarvex_add_gtest)
  cmake_parse_arguments(T "" "NAME;LABEL;WORKDIR" "SOURCES;LIBS" ${ARGN})
  if(NOT TARVEX_BUILD_TESTS)
    return()
  endif()
  if(NOT T_LABEL)
    set(T_LABEL core)
  endif()
  if(NOT T_WORKDIR)
    set(T_WORKDIR ${TARVEX_BIN_DIR})
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  set_target_properties(${T_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} tarvex_test_support GTest::gtest GTest::gtest_main GTest::gmock)
  target_compile_definitions(${T_NAME} PRIVATE
    TARVEX_SOURCE_DIR="${CMAKE_SOURCE_DIR}" TARVEX_BIN_DIR="${TARVEX_BIN_DIR}"
    TARVEX_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/data")
  gtest_discover_tests(${T_NAME}
    WORKING_DIRECTORY ${T_WORKDIR}
    PROPERTIES LABELS ${T_LABEL}
    DISCOVERY_TIMEOUT 60)
endfunction()

# tarvex_ui_library(<name> <sources...>): a static library of the executable. Every such
# library is linked into Tarvex.
function(tarvex_ui_library name)
  add_library(${name} STATIC ${ARGN})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/UI)
  set_property(GLOBAL APPEND PROPERTY TARVEX_UI_LIBS ${name})
endfunction()

# tarvex_library_targets(<out> <dir>): every library target made in dir and the folders below it
# (the test and benchmark folders aside), without the toolkit's own targets (those named in
# TARVEX_TOOLKIT_TARGETS) and the per-library link checks (linkcheck_*). Only the folders
# added so far are walked.
function(tarvex_library_targets out dir)
  set(found "")
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target ${targets})
    get_target_property(type ${target} TYPE)
    if(type MATCHES "^(STATIC|SHARED|MODULE|OBJECT|INTERFACE)_LIBRARY$"
       AND NOT target MATCHES "^linkcheck_" AND NOT target IN_LIST TARVEX_TOOLKIT_TARGETS)
      list(APPEND found ${target})
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub ${subdirs})
    get_filename_component(leaf ${sub} NAME)
    if(NOT leaf STREQUAL "tests" AND NOT sub STREQUAL "${CMAKE_SOURCE_DIR}/bench")
      tarvex_library_targets(more ${sub})
      list(APPEND found ${more})
    endif()
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()
