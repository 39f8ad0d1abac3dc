# Fails when an object built with a wider instruction set's flags (a kernel
# file named *_avx2.cpp, *_avx512.cpp, ...) defines code the linker may share
# with other objects: a weak function, such as an inline function a header
# declares. (Weak data, such as the type information a sanitizer emits, holds
# no instructions and may be shared.) The linker keeps one copy of such a function
# for the whole module, and if it kept the wide one, baseline code would call
# instructions the processor may not have. LIBRARY is the static library of
# the library's code, NM the nm of its tool chain.
execute_process(COMMAND ${NM} -C --defined-only ${LIBRARY}
                OUTPUT_VARIABLE listing RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${NM} --defined-only ${LIBRARY} failed")
endif()
string(REPLACE "\n" ";" lines "${listing}")
set(member "")
set(wide_members 0)
set(shared "")
foreach(line IN LISTS lines)
  if(line MATCHES "^(.+\\.o(bj)?):$")
    set(member "${CMAKE_MATCH_1}")
    if(member MATCHES "_avx[0-9]*\\.")
      math(EXPR wide_members "${wide_members} + 1")
    endif()
  elseif(member MATCHES "_avx[0-9]*\\." AND line MATCHES "^[0-9a-fA-F]* W (.*)$")
    string(APPEND shared "\n  ${member}: ${CMAKE_MATCH_1}")
  endif()
endforeach()
if(shared)
  message(FATAL_ERROR "wide kernel objects define functions the linker may share:${shared}")
endif()
message(STATUS "${wide_members} wide kernel objects, none defines a function the linker may share")
