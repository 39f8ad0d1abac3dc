# Cross build for Linux on 64-bit ARM (aarch64):
#
#   cmake --preset cross-aarch64     (the tree build-cross/aarch64/, CMakePresets.json)
#
# Needs g++-aarch64-linux-gnu and qemu-user.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(QUOR_CROSS_TRIPLE aarch64-linux-gnu)
set(QUOR_CROSS_QEMU qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
