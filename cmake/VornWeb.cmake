# The browser build (make web): the engine, the show and the platform layer's browser side compiled to WebAssembly
# with emscripten, linked against the libraries scripts/web-libs.sh built from Debian's sources, into a page.
#
# Expects: VORN_WEB_PREFIX (the libraries' prefix: include/, lib/), VORN_WEB_DATA (a show folder with ve3dinit.conf
# and data/, its normals caches and draw set-ups already written by a native run) and VORN_WEB_OUT (where the page
# goes: index.html, vorn.js, vorn.wasm, vorn.data).

if(NOT VORN_WEB_PREFIX OR NOT VORN_WEB_DATA OR NOT VORN_WEB_OUT)
  message(FATAL_ERROR "the web build needs VORN_WEB_PREFIX, VORN_WEB_DATA and VORN_WEB_OUT (use make web)")
endif()

# Every C++ object throws and catches as WebAssembly does (the engine's start-up reports its failures so).
add_compile_options(-fwasm-exceptions)
add_link_options(-fwasm-exceptions)

# The libraries, under the names the platform's CMake files use natively. The GL is WebGL2 from emscripten itself;
# epoxy and EGL have no part here.
function(vorn_web_library name)
  add_library(${name} INTERFACE IMPORTED)
  # Not a system folder: emscripten puts its own SDL (1.2) among the system headers, and ours must come first.
  set_target_properties(${name} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "${VORN_WEB_PREFIX}/include"
                        SYSTEM FALSE IMPORTED_NO_SYSTEM TRUE)
  set(_libs)
  foreach(_lib ${ARGN})
    list(APPEND _libs ${VORN_WEB_PREFIX}/lib/${_lib})
  endforeach()
  set_target_properties(${name} PROPERTIES INTERFACE_LINK_LIBRARIES "${_libs}")
endfunction()
vorn_web_library(PkgConfig::SDL2 libSDL2.a)
set_property(TARGET PkgConfig::SDL2 APPEND PROPERTY INTERFACE_INCLUDE_DIRECTORIES "${VORN_WEB_PREFIX}/include/SDL2")
vorn_web_library(PkgConfig::OPENMPT libopenmpt.a)
vorn_web_library(PkgConfig::PNG libpng.a libz.a)
vorn_web_library(JPEG::JPEG libjpeg.a)
vorn_web_library(PkgConfig::EPOXY)
vorn_web_library(PkgConfig::EGL)

include(cmake/VornGlob.cmake)

foreach(dir platform/os platform/sound platform/gfx headers/3dari demo)
  add_subdirectory(${dir})
endforeach()
add_subdirectory(web)
