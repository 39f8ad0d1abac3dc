# Kernels compiled for one instruction set each. A kernel file for a set
# above the baseline is built with that set's flags only, so the rest of the
# library stays baseline and the run-time choice (src/kernels/registry.cpp)
# decides whether it ever runs.
#
#   quor_add_kernel_sources(TARGET SET FILE...)
#
# SET is baseline, avx2 or avx512 (the InstructionSet of cpu_features.h).
# Where the compiler or the processor cannot build the set (no x86-64, no GCC
# or Clang), the files are left out and QUOR_KERNELS_<SET> stays undefined,
# so the table of kernels has no row for them.

set(QUOR_ISA_FLAGS_avx2 -mavx2 -mbmi -mbmi2 -mlzcnt)
set(QUOR_ISA_FLAGS_avx512 -mavx2 -mbmi -mbmi2 -mlzcnt -mavx512f -mavx512bw -mavx512vl -mavx512vbmi2)

# Wide kernel files are optimised in every build type, as far as a Release
# build optimises (-O2 in their place made the AVX-512 encoder a third
# slower than Release's -O3). Unoptimised, the small
# inline functions they use from shared headers (a byte-order store, a
# vector's data()) stay out-of-line, as weak copies built with the wide
# flags, and the linker may keep such a copy for the whole module, so that
# baseline code calls it on a processor without the set. Optimised, they are
# inlined; the test WideKernelsShareNoFunctions holds every build to that.
set(QUOR_ISA_COMMON_FLAGS -O3)
# On Windows GCC keeps the stack aligned to 16 bytes only, yet may spill a
# 32- or 64-byte vector with an aligned move; the assembler then writes every
# vector move in its unaligned form, which costs nothing on aligned data.
if(WIN32)
  list(APPEND QUOR_ISA_COMMON_FLAGS -Wa,-muse-unaligned-vector-move)
endif()

if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$" AND CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  set(QUOR_WIDE_KERNELS ON)
else()
  set(QUOR_WIDE_KERNELS OFF)
endif()

# Every kernel, baseline ones included, starts on a 64-byte boundary, so
# that its loops keep their place within the processor's fetch blocks
# whatever the code linked before it: placed 16-byte aligned after a kernel
# that had grown by 96 bytes, the long-code kernel's loop ran 3 to 7% slower
# with not one instruction of its own changed.
set(QUOR_KERNEL_LAYOUT_FLAGS "")
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  set(QUOR_KERNEL_LAYOUT_FLAGS -falign-functions=64)
endif()

function(quor_add_kernel_sources target set)
  if(set STREQUAL "baseline")
    target_sources(${target} PRIVATE ${ARGN})
    if(QUOR_KERNEL_LAYOUT_FLAGS)
      set_source_files_properties(${ARGN} TARGET_DIRECTORY ${target}
        PROPERTIES COMPILE_OPTIONS "${QUOR_KERNEL_LAYOUT_FLAGS}")
    endif()
    return()
  endif()
  if(NOT DEFINED QUOR_ISA_FLAGS_${set})
    message(FATAL_ERROR "quor_add_kernel_sources: unknown instruction set '${set}'")
  endif()
  if(NOT QUOR_WIDE_KERNELS)
    return()
  endif()
  target_sources(${target} PRIVATE ${ARGN})
  set_source_files_properties(${ARGN} TARGET_DIRECTORY ${target}
    PROPERTIES COMPILE_OPTIONS "${QUOR_ISA_FLAGS_${set}};${QUOR_ISA_COMMON_FLAGS};${QUOR_KERNEL_LAYOUT_FLAGS}")
  string(TOUPPER "${set}" upper)
  target_compile_definitions(${target} PRIVATE QUOR_KERNELS_${upper}=1)
endfunction()
