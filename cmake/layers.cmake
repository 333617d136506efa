# Each host target gets an include root of its own in the build tree: one link per header it
# lists, at the header's path under src/ ("library/result.h"). A target therefore sees only its
# own headers and those of the targets it links, so an include across layers does not build.
function(lumen_headers target)
  set(root ${CMAKE_BINARY_DIR}/include/${target})
  file(RELATIVE_PATH prefix ${PROJECT_SOURCE_DIR}/src ${CMAKE_CURRENT_SOURCE_DIR})
  file(REMOVE_RECURSE ${root})
  foreach(header ${ARGN})
    set(link ${root}/${prefix}/${header})
    get_filename_component(link_dir ${link} DIRECTORY)
    file(MAKE_DIRECTORY ${link_dir})
    file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR}/${header} ${link} SYMBOLIC)
  endforeach()
  target_sources(${target} PRIVATE ${ARGN})
  target_include_directories(${target} PUBLIC ${root})
endfunction()
