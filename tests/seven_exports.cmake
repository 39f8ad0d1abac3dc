# The module's whole export list, shared by the Linux and Windows checks:
# fails unless the names in FOUND are exactly the seven functions.
function(expect_seven_exports found)
  list(SORT found)
  set(expected QuorCompressor_CompressUInt32 QuorCompressor_Create QuorCompressor_DecompressUInt32
               QuorCompressor_Delete QuorCompressor_Description QuorCompressor_GetGUID QuorCompressor_GetLastError)
  if(NOT found STREQUAL expected)
    message(FATAL_ERROR "exported names differ:\n  expected: ${expected}\n  found:    ${found}")
  endif()
  message(STATUS "exports: ${found}")
endfunction()
