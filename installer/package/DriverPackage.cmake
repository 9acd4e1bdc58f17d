# Makes the driver package that 1C installs from a file: MANIFEST.XML, INFO.XML and both builds of
# Terminals.dll in one plain ZIP. The same inputs give the same bytes: fixed names, order, times
# and modes, no extra time fields.
#   cmake -DX86_DLL=... -DX64_DLL=... -DVERSION=... -DDRIVER_NAME=... -DSTAGE=dir -DOUTPUT=file.zip
#         -DSEVENZIP=7zz -P DriverPackage.cmake
foreach(var X86_DLL X64_DLL VERSION DRIVER_NAME STAGE OUTPUT SEVENZIP)
  if(NOT DEFINED ${var} OR "${${var}}" STREQUAL "")
    message(FATAL_ERROR "DriverPackage: ${var} is not set")
  endif()
endforeach()
foreach(dll ${X86_DLL} ${X64_DLL})
  if(NOT EXISTS ${dll})
    message(FATAL_ERROR "DriverPackage: ${dll} is missing (scripts/build makes the win64 tree first)")
  endif()
endforeach()

# The name is the one free text here: it goes into an attribute.
string(REPLACE "&" "&amp;" DRIVER_NAME "${DRIVER_NAME}")
string(REPLACE "<" "&lt;" DRIVER_NAME "${DRIVER_NAME}")
string(REPLACE "\"" "&quot;" DRIVER_NAME "${DRIVER_NAME}")

file(REMOVE_RECURSE ${STAGE})
file(MAKE_DIRECTORY ${STAGE})
configure_file(${CMAKE_CURRENT_LIST_DIR}/MANIFEST.XML ${STAGE}/MANIFEST.XML COPYONLY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/INFO.XML.in ${STAGE}/INFO.XML @ONLY)
file(COPY_FILE ${X86_DLL} ${STAGE}/Terminals_x86.dll)
file(COPY_FILE ${X64_DLL} ${STAGE}/Terminals_x64.dll)
set(entries MANIFEST.XML INFO.XML Terminals_x86.dll Terminals_x64.dll)
foreach(entry ${entries})
  file(CHMOD ${STAGE}/${entry} PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
endforeach()
# The archive keeps a local date and time: one fixed instant, read in UTC.
execute_process(COMMAND touch -d "2000-01-01 00:00:00 UTC" ${entries}
  WORKING_DIRECTORY ${STAGE} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "DriverPackage: cannot set the entries' time")
endif()

# Written beside the package and renamed into place, so that a failure leaves no half archive.
set(partial ${OUTPUT}.partial)
file(REMOVE ${partial})
execute_process(COMMAND ${CMAKE_COMMAND} -E env TZ=UTC
    ${SEVENZIP} a -tzip -mx=9 -mtc=off -bso0 -bsp0 ${partial} ${entries}
  WORKING_DIRECTORY ${STAGE} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  file(REMOVE ${partial})
  message(FATAL_ERROR "DriverPackage: ${SEVENZIP} failed (${rc})")
endif()
file(RENAME ${partial} ${OUTPUT})
