# A symbolic link in a DATA folder is laid out as the file or folder it points to. One that points
# nowhere (a relative link copied away from its target) stops the configuration with its name,
# rather than the build with the copy's bare "Error copying directory".
function(_pipspire_check_links target folder)
  file(GLOB_RECURSE entries LIST_DIRECTORIES true ${folder}/*)
  foreach(entry IN LISTS entries)
    if(IS_SYMLINK ${entry} AND NOT EXISTS ${entry})
      file(READ_SYMLINK ${entry} pointsTo)
      message(FATAL_ERROR "pipspire_add_game(${target}): ${entry} is a symbolic link to ${pointsTo}, "
                          "which does not exist; put the file itself there")
    endif()
  endforeach()
endfunction()

# pipspire_add_game(<target> <source>... [DATA <file or folder>...])
#
# A game executable linked with Pipspire::engine and Pipspire::main. Its build folder is laid out
# the way the engine reads files from the working directory: the engine's default font
# (data/default_font.png, the descriptor's default) and shaders/ beside the binary, and each DATA
# item, relative to the calling CMakeLists.txt, copied there under its own name. Run the game from
# that folder. The copies are refreshed on every build, so edited pictures and sounds are picked up.
function(pipspire_add_game target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "DATA")
  add_executable(${target} ${arg_UNPARSED_ARGUMENTS})
  target_link_libraries(${target} PRIVATE Pipspire::main Pipspire::engine)

  # One folder for every configuration, whatever the generator, known before the binary exists.
  get_target_property(destination ${target} RUNTIME_OUTPUT_DIRECTORY)
  if(NOT destination)
    set(destination ${CMAKE_CURRENT_BINARY_DIR})
  endif()
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${destination}/$<0:>)
  set(commands COMMAND ${CMAKE_COMMAND} -E copy_directory ${PIPSPIRE_DATA_DIR} ${destination})
  foreach(item IN LISTS arg_DATA)
    get_filename_component(path ${item} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    get_filename_component(name ${path} NAME)
    if(IS_DIRECTORY ${path})
      _pipspire_check_links(${target} ${path})
      list(APPEND commands COMMAND ${CMAKE_COMMAND} -E copy_directory ${path} ${destination}/${name})
    elseif(EXISTS ${path})
      list(APPEND commands COMMAND ${CMAKE_COMMAND} -E copy_if_different ${path} ${destination}/${name})
    else()
      message(FATAL_ERROR "pipspire_add_game(${target}): no file or folder ${path}")
    endif()
  endforeach()
  add_custom_target(${target}_files ALL ${commands} VERBATIM
                    COMMENT "Laying out the run-time files of ${target}")
  add_dependencies(${target} ${target}_files)
endfunction()
