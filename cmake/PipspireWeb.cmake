# The web build (Emscripten): the libraries scripts/web built from Debian's sources, the flags every
# program links with, and one served folder per program: build-web/site/NAME/ with index.html,
# NAME.js, NAME.wasm and NAME.data (the program's files, laid out as its working directory).

set(PIPSPIRE_WEB_DEPS "" CACHE PATH "Prefix of the libraries built for the web (scripts/web)")
if(NOT EXISTS "${PIPSPIRE_WEB_DEPS}/lib/libz.a")
  message(FATAL_ERROR "The web build needs its libraries built first: run scripts/web "
                      "(PIPSPIRE_WEB_DEPS='${PIPSPIRE_WEB_DEPS}' holds none)")
endif()

add_library(pipspire_web_deps INTERFACE)
target_include_directories(pipspire_web_deps SYSTEM INTERFACE ${PIPSPIRE_WEB_DEPS}/include)
foreach(lib tinyobjloader vorbisfile vorbis ogg sndfile spng z)
  target_link_libraries(pipspire_web_deps INTERFACE ${PIPSPIRE_WEB_DEPS}/lib/lib${lib}.a)
endforeach()

# C++ exceptions carry the engine's errors (EngineError) to the frame loop's error screen.
add_compile_options(-fexceptions)
add_link_options(-fexceptions)

set(PIPSPIRE_WEB_LINK_OPTIONS
  # The engine draws in immediate mode and with GLSL shaders: WebGL underneath, emulated.
  -sLEGACY_GL_EMULATION=1 -sGL_FFP_ONLY=0 -sMAX_WEBGL_VERSION=2
  # The emulation's unsafe shortcut skips a draw's matrix upload when it guesses nothing changed;
  # with the engine's shaders, buffered models then drew with another object's matrix.
  -sGL_UNSAFE_OPTS=0
  # The frame loop stays a loop: each frame yields to the browser and comes back.
  -sASYNCIFY=1 -sASYNCIFY_STACK_SIZE=65536
  -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=67108864 -sTOTAL_STACK=1048576
  -sFETCH=1 -sFORCE_FILESYSTEM=1 -sEXIT_RUNTIME=1
  -sEXPORTED_RUNTIME_METHODS=FS,addRunDependency,removeRunDependency
  -lglut -lGL -lopenal -lidbfs.js)

set(PIPSPIRE_WEB_SITE ${CMAKE_BINARY_DIR}/site)
add_custom_target(web_site ALL)

# pipspire_web_site(<target> <name> [FILES <item>...] [EXCLUDE <pattern>...])
# Packs each item (relative to the source tree, a file or a folder) at the same place under the
# program's working directory, and writes the page.
function(pipspire_web_site target name)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "" "FILES;EXCLUDE")
  set(folder ${PIPSPIRE_WEB_SITE}/${name})
  set(options ${PIPSPIRE_WEB_LINK_OPTIONS})
  foreach(item IN LISTS arg_FILES)
    # SHELL: keeps CMake from folding the repeated option into one.
    list(APPEND options "SHELL:--preload-file ${CMAKE_SOURCE_DIR}/${item}@/${item}")
  endforeach()
  foreach(pattern IN LISTS arg_EXCLUDE)
    list(APPEND options "SHELL:--exclude-file ${pattern}")
  endforeach()
  target_link_options(${target} PRIVATE ${options})
  set_target_properties(${target} PROPERTIES OUTPUT_NAME ${name} SUFFIX ".js"
                                             RUNTIME_OUTPUT_DIRECTORY ${folder})
  set(PROGRAM_NAME ${name})
  configure_file(${CMAKE_SOURCE_DIR}/web/index.html.in ${folder}/index.html @ONLY)
  configure_file(${CMAKE_SOURCE_DIR}/web/pipspire-page.js ${folder}/pipspire-page.js COPYONLY)
  # A changed data file repacks the program's data.
  foreach(item IN LISTS arg_FILES)
    if(IS_DIRECTORY ${CMAKE_SOURCE_DIR}/${item})
      file(GLOB_RECURSE deps CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${item}/*)
    else()
      set(deps ${CMAKE_SOURCE_DIR}/${item})
    endif()
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${deps})
  endforeach()
  add_dependencies(web_site ${target})
endfunction()
