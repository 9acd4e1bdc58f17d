# The shipped files are the same bytes from whatever folder a clone was built in, so that a file on
# a user's PC can be matched with the commit it came from.
#
# No object names the tree's folder: __FILE__ and the debug information of the test programs say
# paths relative to the tree.
add_compile_options($<$<COMPILE_LANGUAGE:C,CXX>:-ffile-prefix-map=${CMAKE_SOURCE_DIR}/=>)

# What the linker would otherwise take from the folder, for each shipped program:
# - the symbol table, whose order follows the paths of the objects and libraries (the program
#   needs none of it: exports and imports have their own tables), and the debug sections that
#   the toolchain's static libraries bring, are stripped;
# - a DLL's preferred load address, which ld derives from the output path's hash, is fixed. The
#   component loads into large host processes: an address away from the usual ones spares the
#   loader a relocation.
function(ship_same_bytes target)
  target_link_options(${target} PRIVATE -s)
  get_target_property(kind ${target} TYPE)
  if(kind STREQUAL SHARED_LIBRARY)
    if(CMAKE_SIZEOF_VOID_P EQUAL 4)
      target_link_options(${target} PRIVATE -Wl,--image-base=0x6a800000)
    else()
      target_link_options(${target} PRIVATE -Wl,--image-base=0x26a800000)
    endif()
  endif()
endfunction()
