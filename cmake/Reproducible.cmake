# The shipped files are the same bytes from whatever folder a clone was built in, so that a file on
# a user's PC can be matched with the commit it came from.
#
# No object names the tree's folder: __FILE__ and any debug information say paths relative to the
# tree.
add_compile_options($<$<COMPILE_LANGUAGE:C,CXX>:-ffile-prefix-map=${CMAKE_SOURCE_DIR}/=>)

# What the linker would otherwise take from the folder, for each shipped program:
# - the symbol table, whose order changes with the folder, goes, and with it the debug sections
#   that the toolchain's static libraries bring (the program needs neither: exports and imports
#   have tables of their own);
# - a DLL's preferred load address, which ld derives from a hash of the output path, is fixed:
#   one of its own, away from 0x10000000 where most DLLs ask to load.
# The link map stays in the build tree (never shipped): check-dist reads the entry's address from it,
# since the stripped program names no function.
function(ship_same_bytes target)
  target_link_options(${target} PRIVATE -s -Wl,-Map=${CMAKE_BINARY_DIR}/${target}.map)
  get_target_property(kind ${target} TYPE)
  if(kind STREQUAL SHARED_LIBRARY)
    if(CMAKE_SIZEOF_VOID_P EQUAL 4)
      target_link_options(${target} PRIVATE -Wl,--image-base=0x6a800000)
    else()
      target_link_options(${target} PRIVATE -Wl,--image-base=0x26a800000)
    endif()
  endif()
endfunction()
