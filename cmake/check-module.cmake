# Post-link check of the installer module: prints its size and fails when it
# exceeds the budget (the appended archive must start early enough to be found).
file(SIZE "${FILE}" size)
math(EXPR kb "${size} / 1024")
message(STATUS "installer module: ${size} bytes (${kb} KB)")
if(size GREATER 1048560)
  message(FATAL_ERROR "installer module too large: ${size} bytes")
endif()
