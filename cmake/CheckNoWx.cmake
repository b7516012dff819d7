# cmake -DDIRS="dir1;dir2" -P CheckNoWx.cmake
# Fails when a source or header below one of DIRS (a ui/ subfolder excepted) includes a wx
# header or a header of the platform's toolkit layers (platform/gui, platform/web): those
# folders must build and be tested without the toolkit. A folder that does not exist is
# skipped. This reads the files' own lines, a quick first word; the guards that see every road
# are the build itself (the toolkit's include paths and definitions go only to the libraries
# that link tarvex_wx, so a core file that reaches a toolkit header through any header fails to
# compile) and the library graph check, which reads the compiler's dependency output.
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
    file(STRINGS ${f} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"](wx|platform/gui|platform/web)/")
    if(lines)
      list(APPEND bad "${f}: ${lines}")
    endif()
  endforeach()
endforeach()
if(bad)
  list(JOIN bad "\n" msg)
  message(FATAL_ERROR "wx headers included where they must not be:\n${msg}")
endif()
