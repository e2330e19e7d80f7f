# kel_layer(target)
# Puts the target's own folder, and nothing else of src/, on the include path of the target and
# of whatever links it, under the folder's path from src/ ("platform/sql/query.h"). A layer thus
# sees its own headers and those of the layers it links, and an include that points upwards fails
# to compile. The include root is a tree of links in the build folder, one per layer.
function(kel_layer target)
  file(RELATIVE_PATH folder ${CMAKE_SOURCE_DIR}/src ${CMAKE_CURRENT_SOURCE_DIR})
  set(root ${CMAKE_BINARY_DIR}/layers/${target})
  get_filename_component(parent ${root}/${folder} DIRECTORY)
  file(MAKE_DIRECTORY ${parent})
  file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR} ${root}/${folder} SYMBOLIC)
  target_include_directories(${target} PUBLIC ${root})
endfunction()
