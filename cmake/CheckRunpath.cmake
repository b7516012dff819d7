# cmake -DBINARY_DIR=<build folder> -P CheckRunpath.cmake
# Fails when a program or shared library of the build searches a folder for libraries that is
# not named relative to its own place ($ORIGIN): such a folder (the build folder, by its absolute
# path) may be made by anyone who can make it, after the build is moved or removed.
# Programs and libraries are built straight into these folders; their sub-folders are the
# build's own or the working folders that running tests make and remove (a file listed there may
# be gone by the time it is read).
file(GLOB candidates LIST_DIRECTORIES false
  ${BINARY_DIR}/bin/* ${BINARY_DIR}/tests/* ${BINARY_DIR}/bench/* ${BINARY_DIR}/fuzz/*
  ${BINARY_DIR}/fuzz-tools/*)
set(bad "")
set(checked 0)
foreach(f ${candidates})
  if(NOT EXISTS ${f})
    continue()
  endif()
  file(READ ${f} magic LIMIT 4 HEX)
  if(NOT magic STREQUAL "7f454c46")
    continue()
  endif()
  execute_process(COMMAND readelf -d ${f} OUTPUT_VARIABLE dynamic RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    list(APPEND bad "${f}: readelf failed")
    continue()
  endif()
  math(EXPR checked "${checked} + 1")
  string(REGEX MATCHALL "\\((RUNPATH|RPATH)\\)[^\n]*\\[[^]\n]*\\]" entries "${dynamic}")
  foreach(entry ${entries})
    string(REGEX REPLACE ".*\\[([^]]*)\\]" "\\1" paths "${entry}")
    string(REPLACE ":" ";" paths "${paths}")
    foreach(p ${paths})
      if(NOT p MATCHES "^\\$ORIGIN(/|$)")
        list(APPEND bad "${f}: ${entry}")
      endif()
    endforeach()
  endforeach()
endforeach()
if(checked EQUAL 0)
  message(FATAL_ERROR "no program or library found under ${BINARY_DIR}")
endif()
if(bad)
  list(REMOVE_DUPLICATES bad)
  list(JOIN bad "\n" msg)
  message(FATAL_ERROR "library search paths outside the program's own place:\n${msg}")
endif()
message(STATUS "${checked} programs and libraries search only beside themselves")
