# Fails when the library's code calls a C allocator itself: the allocation
# failure test fails operator new only, so such an allocation would go
# untested. LIBRARY is the static library of the library's code, NM the nm
# of its tool chain.
execute_process(COMMAND ${NM} -u ${LIBRARY} OUTPUT_VARIABLE symbols RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${NM} -u ${LIBRARY} failed")
endif()
string(REGEX MATCHALL
  "U (malloc|calloc|realloc|reallocarray|aligned_alloc|posix_memalign|memalign|valloc|pvalloc|strdup|strndup)[@\n]"
  found "${symbols}")
if(found)
  message(FATAL_ERROR "the library calls C allocators: ${found}")
endif()
