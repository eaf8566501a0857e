# What `cmake --install` lays out for a game built outside this tree:
#   lib/                     libpipspire_engine.a, libpipspire_main.a, libpipspire_testkit.a
#   include/pipspire/        the public headers, included as <pipspire/Sprite.h>
#   share/pipspire/          the engine's run-time files: data/default_font.png, shaders/
#   lib/pipspire/            lsan-suppressions.txt for games built with AddressSanitizer
#   lib/cmake/Pipspire/      find_package(Pipspire) with Pipspire::engine, Pipspire::main and
#                            pipspire_add_game()
#   lib/pkgconfig/           pipspire.pc
include(CMakePackageConfigHelpers)

set(PIPSPIRE_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/Pipspire)
set(PIPSPIRE_INSTALL_DATADIR ${CMAKE_INSTALL_DATADIR}/pipspire)

# Every header but the platform back ends' and the fetch pool's, which only the engine itself
# includes; Camera.h keeps its camera state in CameraBasic, so that one goes along.
file(GLOB PIPSPIRE_PUBLIC_HEADERS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/source/*/*.h)
list(FILTER PIPSPIRE_PUBLIC_HEADERS EXCLUDE REGEX "/source/platform/|/source/net/FetchPool\\.h$")
list(APPEND PIPSPIRE_PUBLIC_HEADERS ${CMAKE_SOURCE_DIR}/source/platform/gl/CameraBasic.h)

# The same <pipspire/Sprite.h> form in the tree: a folder of links to the public headers, so the
# examples include the engine exactly as a game on the installed package does.
set(PIPSPIRE_TREE_INCLUDE_DIR ${CMAKE_BINARY_DIR}/include)
file(REMOVE_RECURSE ${PIPSPIRE_TREE_INCLUDE_DIR}/pipspire)
file(MAKE_DIRECTORY ${PIPSPIRE_TREE_INCLUDE_DIR}/pipspire)
foreach(header ${PIPSPIRE_PUBLIC_HEADERS})
  get_filename_component(name ${header} NAME)
  file(CREATE_LINK ${header} ${PIPSPIRE_TREE_INCLUDE_DIR}/pipspire/${name} SYMBOLIC)
endforeach()
target_include_directories(pipspire_engine PUBLIC $<BUILD_INTERFACE:${PIPSPIRE_TREE_INCLUDE_DIR}>)

# A web build is served, not installed.
if(EMSCRIPTEN)
  return()
endif()

install(TARGETS pipspire_engine pipspire_main pipspire_testkit EXPORT PipspireTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(FILES ${PIPSPIRE_PUBLIC_HEADERS} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/pipspire)
install(FILES ${CMAKE_SOURCE_DIR}/testkit/PipspireTestKit.h ${CMAKE_SOURCE_DIR}/testkit/PretendPad.h
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/pipspire)
# The engine reads these from the working directory; the default font goes where the descriptor
# looks by default.
install(FILES ${CMAKE_SOURCE_DIR}/default_font.png DESTINATION ${PIPSPIRE_INSTALL_DATADIR}/data)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/shaders DESTINATION ${PIPSPIRE_INSTALL_DATADIR})
# For sanitized games: the leaks of the GL driver and the system libraries, named after them. Kept
# out of the run-time files, which pipspire_add_game copies beside every game.
set(PIPSPIRE_INSTALL_SUPPORTDIR ${CMAKE_INSTALL_LIBDIR}/pipspire)
install(FILES ${CMAKE_SOURCE_DIR}/cmake/lsan-suppressions.txt DESTINATION ${PIPSPIRE_INSTALL_SUPPORTDIR})

install(EXPORT PipspireTargets NAMESPACE Pipspire:: DESTINATION ${PIPSPIRE_INSTALL_CMAKEDIR})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/PipspireConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/PipspireConfig.cmake
  INSTALL_DESTINATION ${PIPSPIRE_INSTALL_CMAKEDIR}
  PATH_VARS PIPSPIRE_INSTALL_DATADIR PIPSPIRE_INSTALL_SUPPORTDIR)
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/PipspireConfigVersion.cmake
  COMPATIBILITY SameMinorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/PipspireConfig.cmake
              ${CMAKE_CURRENT_BINARY_DIR}/PipspireConfigVersion.cmake
              ${CMAKE_CURRENT_LIST_DIR}/PipspireGame.cmake
        DESTINATION ${PIPSPIRE_INSTALL_CMAKEDIR})

# The .pc file names the prefix through ${pcfiledir}, so an installed tree can be moved.
file(RELATIVE_PATH PIPSPIRE_PC_TO_PREFIX ${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/pkgconfig
     ${CMAKE_INSTALL_PREFIX})
string(REGEX REPLACE "/$" "" PIPSPIRE_PC_TO_PREFIX "${PIPSPIRE_PC_TO_PREFIX}")
set(PIPSPIRE_PC_LIBS "-lpipspire_main -lpipspire_engine -pthread -ldl -rdynamic")
if(PIPSPIRE_SANITIZE)
  string(APPEND PIPSPIRE_PC_LIBS " -fsanitize=address,undefined")
endif()
configure_file(${CMAKE_CURRENT_LIST_DIR}/pipspire.pc.in ${CMAKE_CURRENT_BINARY_DIR}/pipspire.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/pipspire.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
