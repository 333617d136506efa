# Each host target gets an include root of its own in the build tree: one link per header it
# lists, at the header's path under src/ ("base/result.h"). A target therefore sees only its
# own headers and those of the targets it links, so an include across layers does not build.
# A quoted include that climbs out of its folder ("../platform/core/x.h") would find the header
# beside the source instead, so every target first checks that no source under src/ has one.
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
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    set(scope INTERFACE)
  else()
    set(scope PUBLIC)
  endif()
  target_sources(${target} PRIVATE ${ARGN})
  target_include_directories(${target} ${scope} ${root})
  add_dependencies(${target} lumen_include_check)
endfunction()

file(GLOB_RECURSE lumen_checked_sources CONFIGURE_DEPENDS
  ${PROJECT_SOURCE_DIR}/src/*.h ${PROJECT_SOURCE_DIR}/src/*.cpp ${PROJECT_SOURCE_DIR}/src/*.in)
set(LUMEN_INCLUDE_CHECK ${CMAKE_CURRENT_LIST_DIR}/include_check.cmake)
add_custom_command(
  OUTPUT ${CMAKE_BINARY_DIR}/include_check.stamp
  COMMAND ${CMAKE_COMMAND} -DROOT=${PROJECT_SOURCE_DIR}/src
          -DSTAMP=${CMAKE_BINARY_DIR}/include_check.stamp -P ${LUMEN_INCLUDE_CHECK}
  DEPENDS ${lumen_checked_sources} ${LUMEN_INCLUDE_CHECK}
  COMMENT "Checking that no include climbs out of its layer's folder")
add_custom_target(lumen_include_check DEPENDS ${CMAKE_BINARY_DIR}/include_check.stamp)
