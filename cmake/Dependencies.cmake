# GoogleTest, SQLite and pugixml: Debian's packages natively, compiled from Debian's sources for Windows.
if(WIN32)
  set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)

  # A static library of one source file that scripts/bootstrap took from Debian's source package.
  function(add_debian_source_library name alias folder file)
    set(dir ${CMAKE_SOURCE_DIR}/build/third_party/${folder})
    if(NOT EXISTS ${dir}/${file})
      message(FATAL_ERROR "No ${file} in ${dir}: run scripts/bootstrap")
    endif()
    add_library(${name} STATIC ${dir}/${file})
    target_include_directories(${name} SYSTEM PUBLIC ${dir})
    target_compile_options(${name} PRIVATE -w -O2)
    add_library(${alias} ALIAS ${name})
  endfunction()

  add_debian_source_library(sqlite3 SQLite::SQLite3 sqlite sqlite3.c)
  # Reads and writes seek first instead of passing the offset in an OVERLAPPED record: under Wine
  # a write with an OVERLAPPED offset costs about seven times a plain one, and a conversion commits
  # every row on its own. One connection on one thread, so the seek and the write cannot be split.
  target_compile_definitions(sqlite3 PRIVATE SQLITE_THREADSAFE=0 SQLITE_OMIT_LOAD_EXTENSION SQLITE_DQS=0
    SQLITE_WIN32_NO_OVERLAPPED)
  add_debian_source_library(pugixml pugixml::pugixml pugixml pugixml.cpp)
else()
  find_package(GTest REQUIRED)
  find_package(SQLite3 REQUIRED)
  find_package(pugixml REQUIRED)
endif()

# A test program: GoogleTest natively (each case a ctest test), one ctest test per program
# under Wine, where listing the cases would start Wine once more per program.
function(add_gtest name)
  add_executable(${name} ${ARGN})
  target_link_libraries(${name} PRIVATE GTest::gtest GTest::gtest_main)
  if(WIN32)
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES TIMEOUT 600)
  else()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60)
  endif()
endfunction()
