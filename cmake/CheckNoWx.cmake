# cmake -DDIRS="dir1;dir2" -P CheckNoWx.cmake
# Fails when a source or header below one of DIRS (a ui/ subfolder excepted) includes a wx
# header: those folders must build and be tested without the toolkit. A folder that does not
# exist is skipped.
set(bad "")
foreach(dir ${DIRS})
  if(NOT IS_DIRECTORY ${dir})
    continue()
  endif()
  file(GLOB_RECURSE files ${dir}/*.h ${dir}/*.hpp ${dir}/*.cpp ${dir}/*.inc)
  foreach(f ${files})
    if(f MATCHES "/ui/")
      continue()
    endif()
    file(STRINGS ${f} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]wx/")
    if(lines)
      list(APPEND bad "${f}: ${lines}")
    endif()
  endforeach()
endforeach()
if(bad)
  list(JOIN bad "\n" msg)
  message(FATAL_ERROR "wx headers included where they must not be:\n${msg}")
endif()
