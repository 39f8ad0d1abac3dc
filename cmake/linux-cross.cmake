# Shared part of the cross builds for Linux on other processors, with
# Debian's cross compilers (g++-<triple>) and their libraries under
# /usr/<triple>. Programs built there run under qemu-user when CTest or the
# test discovery starts them. The including file sets CMAKE_SYSTEM_PROCESSOR,
# QUOR_CROSS_TRIPLE and QUOR_CROSS_QEMU.
set(CMAKE_SYSTEM_NAME Linux)

set(CMAKE_C_COMPILER ${QUOR_CROSS_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${QUOR_CROSS_TRIPLE}-g++)

# Headers and libraries come from the target's tree only; programs run on
# the build machine come from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${QUOR_CROSS_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# qemu-user finds the target's dynamic loader and libraries under -L.
if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${QUOR_CROSS_QEMU} -L /usr/${QUOR_CROSS_TRIPLE})
endif()
