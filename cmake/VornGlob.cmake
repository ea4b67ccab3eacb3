# Helpers that keep each folder's CMakeLists short: a library or a program is every
# .cpp of its folder, picked up again whenever a file is added.

function(vorn_library name dir)
  file(GLOB _src CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.c)
  if(NOT _src)
    # A layer with no sources yet still links, so the layers above it can be built.
    set(_src ${CMAKE_CURRENT_BINARY_DIR}/${name}_empty.cpp)
    file(WRITE ${_src} "")
  endif()
  add_library(${name} STATIC ${_src})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
endfunction()

# vorn_test(<name> <dir> LIBS <libs...>): one GoogleTest executable per layer folder.
function(vorn_test name dir)
  cmake_parse_arguments(T "" "" "LIBS" ${ARGN})
  file(GLOB _src CONFIGURE_DEPENDS ${dir}/*.cpp)
  if(NOT _src)
    return()
  endif()
  add_executable(${name} ${_src})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  gtest_discover_tests(${name}
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/tests
    DISCOVERY_TIMEOUT 60)
  # Every test runs headless and with every GL call checked (platform/gfx/gl_check.h).
  # The environment is set on the discovered tests by a file CTest includes after the
  # discovery's own: gtest_discover_tests hands PROPERTIES to its post-build step on a
  # command line that splits an ENVIRONMENT list at its semicolons, so only the first
  # variable would arrive.
  set(_env_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_environment.cmake)
  file(WRITE ${_env_file}
    "if(${name}_TESTS)\n"
    "  set_tests_properties(\${${name}_TESTS} PROPERTIES ENVIRONMENT\n"
    "    \"VORN_HEADLESS=1;VORN_GL_CHECKS=1;VORN_SHOW_DIR=${VORN_SHOW_DIR};VORN_SOURCE_DIR=${CMAKE_SOURCE_DIR}\")\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${_env_file})
endfunction()

# vorn_platform_library(<name> <dir>): a platform service. Natively every .cpp of its folder; in the browser build
# (EMSCRIPTEN) the files of its web/ folder take the place of the desktop files of the same name, and join the
# rest. The folder's native/ or web/ subfolder is on the include path for the headers that differ (gl_api.h).
function(vorn_platform_library name dir)
  file(GLOB _src CONFIGURE_DEPENDS ${dir}/*.cpp)
  set(_side native)
  if(EMSCRIPTEN)
    set(_side web)
    file(GLOB _web CONFIGURE_DEPENDS ${dir}/web/*.cpp)
    foreach(_file ${_web})
      get_filename_component(_base ${_file} NAME)
      list(REMOVE_ITEM _src ${dir}/${_base})
    endforeach()
    list(APPEND _src ${_web})
  endif()
  add_library(${name} STATIC ${_src})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  if(EXISTS ${dir}/${_side})
    target_include_directories(${name} PUBLIC ${dir}/${_side})
  endif()
endfunction()
