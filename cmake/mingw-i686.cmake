# Cross build for Windows with mingw-w64 (posix thread model); tests run under Wine.
# ZOL_ARCH selects the target: i686 (the product, default) or x86_64 (a test
# build of the same code for machines whose Wine cannot run 32-bit programs).
set(ZOL_ARCH i686 CACHE STRING "mingw-w64 target: i686 or x86_64")
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR ${ZOL_ARCH})
set(CMAKE_C_COMPILER ${ZOL_ARCH}-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER ${ZOL_ARCH}-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER ${ZOL_ARCH}-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${ZOL_ARCH}-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run)
