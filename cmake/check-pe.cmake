# Checks that a linked installer module is what users expect to run: a PE
# image for the configured machine (PE32 for i686), the GUI subsystem, and the
# manifest (administrator rights, DPI awareness, common controls 6) embedded.
#   cmake -DFILE=<exe> -DARCH=<i686|x86_64> -P check-pe.cmake
file(READ "${FILE}" head LIMIT 1024 HEX)
macro(read_u16 offset var)
  math(EXPR _o "${offset} * 2")
  string(SUBSTRING "${head}" ${_o} 4 _h)
  string(SUBSTRING "${_h}" 2 2 _hi)
  string(SUBSTRING "${_h}" 0 2 _lo)
  math(EXPR ${var} "0x${_hi}${_lo}")
endmacro()
read_u16(0 mz)
if(NOT mz EQUAL 0x5A4D)
  message(FATAL_ERROR "${FILE}: not an MZ executable")
endif()
read_u16(60 peoff)
read_u16(${peoff} sig)
math(EXPR moff "${peoff} + 4")
read_u16(${moff} machine)
math(EXPR magicoff "${peoff} + 24")
read_u16(${magicoff} magic)
math(EXPR suboff "${peoff} + 24 + 68")
read_u16(${suboff} subsystem)
if(ARCH STREQUAL "i686")
  set(want_machine 332)   # 0x14c, i386
  set(want_magic 267)     # 0x10b, PE32
else()
  set(want_machine 34404) # 0x8664
  set(want_magic 523)     # 0x20b, PE32+
endif()
if(NOT sig EQUAL 0x4550 OR NOT machine EQUAL want_machine OR NOT magic EQUAL want_magic)
  message(FATAL_ERROR "${FILE}: not a PE image for ${ARCH} (machine ${machine}, magic ${magic})")
endif()
if(NOT subsystem EQUAL 2)
  message(FATAL_ERROR "${FILE}: subsystem ${subsystem}, expected the GUI subsystem (2)")
endif()
foreach(needle "requireAdministrator" "Microsoft.Windows.Common-Controls" "<dpiAware")
  file(STRINGS "${FILE}" hits REGEX "${needle}" LIMIT_COUNT 1)
  if(NOT hits)
    message(FATAL_ERROR "${FILE}: manifest lacks ${needle}")
  endif()
endforeach()
message(STATUS "installer module: PE (${ARCH}), GUI subsystem, manifest embedded")
