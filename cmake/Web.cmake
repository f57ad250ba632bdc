# The browser build's libraries: SDL2, Bullet and PCRE2 built for wasm from Debian's source
# packages, Dear ImGui compiled here from its Debian source tree, header-only nlohmann-json
# and stb from the host through a folder of their own (scripts/web.sh makes all of them).
# The imported targets carry the names the native build's package lookups give, so the
# layers link the same names on both targets.
if(NOT EMSCRIPTEN)
  message(FATAL_ERROR "BRISKO_WEB needs the Emscripten toolchain (emcmake cmake ...)")
endif()
set(BRISKO_WEB_DEPS "" CACHE PATH "Folder of the wasm libraries (build/web-deps)")
set(_prefix ${BRISKO_WEB_DEPS}/prefix)
foreach(f ${_prefix}/lib/libSDL2.a ${_prefix}/lib/libBulletDynamics.a ${_prefix}/lib/libpcre2-8.a ${_prefix}/imgui/imgui.cpp)
  if(NOT EXISTS ${f})
    message(FATAL_ERROR "${f} is missing: scripts/web.sh builds the browser build's libraries")
  endif()
endforeach()

# Exceptions are part of the code's contract (JSON parsing, option errors): native wasm
# exceptions. Coroutines come from <experimental/coroutine> on this C++ library
# (engine/core/Coroutine.h), and their hand-over from one to the next needs tail calls.
# 128-bit SIMD lets the compiler vectorise the maths; every browser with tail calls has it.
add_compile_options(-fwasm-exceptions -mtail-call -msimd128 -Wno-deprecated-experimental-coroutine)
add_link_options(-fwasm-exceptions -mtail-call -msimd128)

function(brisko_web_lib name)
  cmake_parse_arguments(L "" "" "INCLUDES;LIBS;DEFS" ${ARGN})
  add_library(${name} INTERFACE IMPORTED GLOBAL)
  if(L_INCLUDES)
    set_target_properties(${name} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "${L_INCLUDES}")
  endif()
  if(L_LIBS)
    set_target_properties(${name} PROPERTIES INTERFACE_LINK_LIBRARIES "${L_LIBS}")
  endif()
  if(L_DEFS)
    set_target_properties(${name} PROPERTIES INTERFACE_COMPILE_DEFINITIONS "${L_DEFS}")
  endif()
endfunction()

set(_host ${BRISKO_WEB_DEPS}/host-include)
brisko_web_lib(nlohmann_json::nlohmann_json INCLUDES ${_host})
brisko_web_lib(PkgConfig::STB INCLUDES ${_host}/stb)
# emcc puts its own older SDL headers on the path; ours go first.
brisko_web_lib(PkgConfig::SDL2 INCLUDES "${_prefix}/include/SDL2;${_prefix}/include" LIBS ${_prefix}/lib/libSDL2.a)
brisko_web_lib(PkgConfig::BRISKO_AUDIO_SDL2 INCLUDES "${_prefix}/include/SDL2;${_prefix}/include" LIBS ${_prefix}/lib/libSDL2.a)
brisko_web_lib(PkgConfig::BULLET INCLUDES ${_prefix}/include/bullet
  LIBS "${_prefix}/lib/libBulletDynamics.a;${_prefix}/lib/libBulletCollision.a;${_prefix}/lib/libLinearMath.a")
brisko_web_lib(PkgConfig::PCRE2 INCLUDES ${_prefix}/include LIBS ${_prefix}/lib/libpcre2-8.a DEFS PCRE2_STATIC)
brisko_web_lib(OpenGL::GL)

set(_imgui ${_prefix}/imgui)
add_library(brisko_imgui STATIC ${_imgui}/imgui.cpp ${_imgui}/imgui_draw.cpp ${_imgui}/imgui_tables.cpp
  ${_imgui}/imgui_widgets.cpp)
target_include_directories(brisko_imgui SYSTEM PUBLIC ${_imgui} ${_imgui}/backends)
target_compile_options(brisko_imgui PRIVATE -w)
add_library(PkgConfig::IMGUI ALIAS brisko_imgui)
set(BRISKO_IMGUI_BACKENDS_SRC ${_imgui}/backends)

# stb's image reading and writing, which Debian ships as a library, compiled here.
enable_language(C)
file(WRITE ${CMAKE_BINARY_DIR}/stb_impl.c
  "#define STB_IMAGE_IMPLEMENTATION\n#define STB_IMAGE_WRITE_IMPLEMENTATION\n#include <stb_image.h>\n#include <stb_image_write.h>\n")
add_library(brisko_stb STATIC ${CMAKE_BINARY_DIR}/stb_impl.c)
target_include_directories(brisko_stb SYSTEM PUBLIC ${_host}/stb)
target_compile_options(brisko_stb PRIVATE -w)
set_target_properties(PkgConfig::STB PROPERTIES INTERFACE_LINK_LIBRARIES brisko_stb)
