# Post-link check of the installer module: prints its size and fails when it
# exceeds the budget (the appended archive must start early enough to be found).
cmake_policy(VERSION 3.20)
file(SIZE "${FILE}" size)
math(EXPR kb "${size} / 1024")
message(STATUS "installer module: ${size} bytes (${kb} KB)")
if(size GREATER 1048560)
  message(FATAL_ERROR "installer module too large: ${size} bytes")
endif()

# The module must never find itself: neither the archive marker nor the
# translation-block marker (ANSI or UTF-16LE) may appear in its image as a
# byte string. The code builds both at run time; this makes sure.
file(READ "${FILE}" image HEX)
set(markers
  "archive marker:5a6f6c211a0700"
  "translation marker:2a2a2a6d657373616765732a2a"
  "translation marker (UTF-16):2a002a002a006d0065007300730061006700650073002a002a00")
set(found "")
foreach(entry IN LISTS markers)
  string(REPLACE ":" ";" parts "${entry}")
  list(GET parts 0 label)
  list(GET parts 1 pattern)
  set(rest "${image}")
  set(offset 0)
  while(TRUE)
    string(FIND "${rest}" "${pattern}" at)
    if(at EQUAL -1)
      break()
    endif()
    math(EXPR pos "${offset} + ${at}")
    math(EXPR odd "${pos} % 2")
    if(odd EQUAL 0)
      math(EXPR byte "${pos} / 2")
      list(APPEND found "${label} at byte ${byte}")
      break()
    endif()
    math(EXPR skip "${at} + 1")
    string(SUBSTRING "${rest}" ${skip} -1 rest)
    math(EXPR offset "${offset} + ${skip}")
  endwhile()
endforeach()
if(found)
  message(FATAL_ERROR "installer module contains a marker: ${found}")
endif()
message(STATUS "installer module: marker scan clean")
