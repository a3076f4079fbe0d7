# Helpers that keep each folder's CMakeLists.txt to one or two lines.

# What every test runs with: the offscreen platform, the LeakSanitizer suppressions for the
# libraries that keep memory for the process's life, and a time limit so a hung test fails
# instead of holding the whole run.
set(LUMAVOCE_TEST_ENVIRONMENT
    "QT_QPA_PLATFORM=offscreen"
    "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/lsan.supp")
set(LUMAVOCE_TEST_TIMEOUT 300)

# lumavoce_test_properties(<test>... [TIMEOUT <seconds>])
# Gives tests added with add_test the shared environment and the time limit (300 s unless the
# test needs longer).
function(lumavoce_test_properties)
  cmake_parse_arguments(ARG "" "TIMEOUT" "" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT ${LUMAVOCE_TEST_TIMEOUT})
  endif()
  set_tests_properties(${ARG_UNPARSED_ARGUMENTS} PROPERTIES
    ENVIRONMENT "${LUMAVOCE_TEST_ENVIRONMENT}" TIMEOUT ${ARG_TIMEOUT})
endfunction()

# Discovers the GoogleTest cases of <exe> and gives each the shared environment and time limit.
# gtest_discover_tests flattens a list passed in its PROPERTIES through several expansions, so
# ENVIRONMENT would keep only its first entry; instead the discovered names (TEST_LIST) get their
# properties from a CTest script of our own, read after the discovery's own.
function(lumavoce_discover_tests exe)
  gtest_discover_tests(${exe} DISCOVERY_TIMEOUT 60 TEST_LIST ${exe}_TESTS)
  set(script "${CMAKE_CURRENT_BINARY_DIR}/${exe}_properties.cmake")
  file(CONFIGURE OUTPUT "${script}" @ONLY CONTENT [==[
if(@exe@_TESTS)
  set_tests_properties(${@exe@_TESTS} PROPERTIES
    ENVIRONMENT [=[@LUMAVOCE_TEST_ENVIRONMENT@]=] TIMEOUT @LUMAVOCE_TEST_TIMEOUT@)
endif()
]==])
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${script}")
endfunction()

function(lumavoce_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  if(LUMAVOCE_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
  target_compile_definitions(${target} PRIVATE QT_NO_KEYWORDS)
endfunction()

# lumavoce_module(<target> [DEPS <targets and libraries>...])
# One static library from the .cpp files of the calling folder (not its sub-folders:
# each sub-folder is a target of its own). Headers are included as "folder/file.h"
# relative to src/. Its links follow the layer order (cmake/LumavoceLayers.cmake).
function(lumavoce_module target)
  cmake_parse_arguments(ARG "" "" "DEPS;PRIVATE_DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS
       "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/*.c"
       "${CMAKE_CURRENT_SOURCE_DIR}/*.h")
  add_library(${target} STATIC ${sources})
  target_include_directories(${target} PUBLIC "${PROJECT_SOURCE_DIR}/src")
  target_link_libraries(${target} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  lumavoce_warnings(${target})
  lumavoce_place(${target})
endfunction()

# lumavoce_tests(<name> [LIBS <targets>...])
# One GoogleTest program from the *_test.cpp files of the calling folder, with the
# shared test main (a QCoreApplication) and the test support library.
function(lumavoce_tests name)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/*.h")
  set(exe tests_${name})
  add_executable(${exe} ${sources})
  target_link_libraries(${exe} PRIVATE ${ARG_LIBS} lumavoce_test_support GTest::gtest GTest::gmock)
  target_compile_definitions(${exe} PRIVATE
    LUMAVOCE_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    LUMAVOCE_FIXTURE_DIR="${PROJECT_BINARY_DIR}/fixtures"
    LUMAVOCE_RESOURCES_DIR="${PROJECT_BINARY_DIR}/resources")
  lumavoce_warnings(${exe})
  lumavoce_discover_tests(${exe})
endfunction()

# lumavoce_benchmark(<name> <sources...> LIBS <targets>...)
function(lumavoce_benchmark name)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  if(NOT benchmark_FOUND)
    return()
  endif()
  add_executable(bench_${name} ${ARG_UNPARSED_ARGUMENTS})
  target_link_libraries(bench_${name} PRIVATE ${ARG_LIBS} benchmark::benchmark)
  lumavoce_warnings(bench_${name})
endfunction()

# Adds every immediate sub-folder that has a CMakeLists.txt, in name order.
function(lumavoce_add_subfolders)
  file(GLOB children LIST_DIRECTORIES true RELATIVE "${CMAKE_CURRENT_SOURCE_DIR}" "${CMAKE_CURRENT_SOURCE_DIR}/*")
  list(SORT children)
  foreach(child IN LISTS children)
    if(IS_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}/${child}" AND EXISTS "${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt")
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()

# lumavoce_widget_tests(<name> [LIBS <targets>...])
# Like lumavoce_tests, with the widget test main (a QApplication under the offscreen platform,
# the Fusion style and the light palette) instead of the shared QCoreApplication one.
function(lumavoce_widget_tests name)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/*.h")
  set(exe tests_${name})
  add_executable(${exe} ${sources})
  target_link_libraries(${exe} PRIVATE ${ARG_LIBS} lumavoce_widget_test_support GTest::gtest GTest::gmock)
  target_include_directories(${exe} PRIVATE "${PROJECT_SOURCE_DIR}/tests")
  target_compile_definitions(${exe} PRIVATE
    LUMAVOCE_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    LUMAVOCE_FIXTURE_DIR="${PROJECT_BINARY_DIR}/fixtures")
  lumavoce_warnings(${exe})
  lumavoce_discover_tests(${exe})
endfunction()

# lumavoce_drop_former_default(<variable> <former default> <former help text>)
# A build tree configured before a setting's default changed keeps the former default in its
# cache; drops it there, so that the new default applies. A value a packager set stays: it was
# either another value or stored with another help text.
function(lumavoce_drop_former_default variable former help)
  if(DEFINED CACHE{${variable}})
    get_property(stored_help CACHE ${variable} PROPERTY HELPSTRING)
    if("$CACHE{${variable}}" STREQUAL "${former}" AND stored_help STREQUAL "${help}")
      unset(${variable} CACHE)
    endif()
  endif()
endfunction()
