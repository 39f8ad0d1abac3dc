# Cross build for Windows x86-64 with Debian's MinGW-w64 tool chain:
#
#   cmake --preset windows        (the tree build-windows/, CMakePresets.json)
#
# Programs built here run under Wine (through cmake/run-under-wine.sh) when
# CTest or the test discovery starts them.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

# The compilers of the POSIX thread model: their libstdc++ has std::thread
# and std::mutex, which GoogleTest needs. The module links their runtime
# (with winpthread) statically.
set(QUOR_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${QUOR_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QUOR_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${QUOR_MINGW_TRIPLE}-windres)

# Headers and libraries come from the MinGW-w64 tree only; programs run on
# the build machine come from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${QUOR_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Every Wine run shares one private prefix inside the build tree, so nothing
# depends on (or changes) a prefix elsewhere on the machine.
if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
  set(CMAKE_CROSSCOMPILING_EMULATOR
      ${CMAKE_CURRENT_LIST_DIR}/run-under-wine.sh ${CMAKE_BINARY_DIR}/wine-prefix)
endif()
