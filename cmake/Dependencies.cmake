# GoogleTest, SQLite and pugixml: Debian's packages natively, compiled from Debian's sources for Windows.
if(WIN32)
  set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)

  set(SQLITE_SOURCE_DIR ${CMAKE_SOURCE_DIR}/build/third_party/sqlite CACHE PATH "SQLite amalgamation")
  if(NOT EXISTS ${SQLITE_SOURCE_DIR}/sqlite3.c)
    message(FATAL_ERROR "No SQLite amalgamation in ${SQLITE_SOURCE_DIR}: run scripts/bootstrap")
  endif()
  add_library(sqlite3 STATIC ${SQLITE_SOURCE_DIR}/sqlite3.c)
  target_include_directories(sqlite3 SYSTEM PUBLIC ${SQLITE_SOURCE_DIR})
  # Reads and writes seek first instead of passing the offset in an OVERLAPPED record: under Wine
  # a write with an OVERLAPPED offset costs about seven times a plain one, and a conversion commits
  # every row on its own. One connection on one thread, so the seek and the write cannot be split.
  target_compile_definitions(sqlite3 PRIVATE SQLITE_THREADSAFE=0 SQLITE_OMIT_LOAD_EXTENSION SQLITE_DQS=0
    SQLITE_WIN32_NO_OVERLAPPED)
  target_compile_options(sqlite3 PRIVATE -w -O2)
  add_library(SQLite::SQLite3 ALIAS sqlite3)

  set(PUGIXML_SOURCE_DIR ${CMAKE_SOURCE_DIR}/build/third_party/pugixml CACHE PATH "pugixml sources")
  if(NOT EXISTS ${PUGIXML_SOURCE_DIR}/pugixml.cpp)
    message(FATAL_ERROR "No pugixml sources in ${PUGIXML_SOURCE_DIR}: run scripts/bootstrap")
  endif()
  add_library(pugixml STATIC ${PUGIXML_SOURCE_DIR}/pugixml.cpp)
  target_include_directories(pugixml SYSTEM PUBLIC ${PUGIXML_SOURCE_DIR})
  target_compile_options(pugixml PRIVATE -w -O2)
  add_library(pugixml::pugixml ALIAS pugixml)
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
