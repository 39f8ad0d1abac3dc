# Cross build for Linux on IBM Z (s390x), a big-endian processor:
#
#   cmake --preset cross-s390x     (the tree build-cross/s390x/, CMakePresets.json)
#
# Needs g++-s390x-linux-gnu and qemu-user.
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(QUOR_CROSS_TRIPLE s390x-linux-gnu)
set(QUOR_CROSS_QEMU qemu-s390x)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
