# Fails when a folder of src/ includes a header of a folder it may not use.
# The rooms and what each may use (besides its own headers and include/):
#   format/     nothing: the facts every reader of a block needs
#   kernels/    format/
#   codec/      format/, kernels/
#   interface/  format/, codec/
# A file includes another folder's header as "folder/name.h" (src/ is the
# include root), so the folder it names is the one it uses.
# SOURCE is the project's source folder.
cmake_minimum_required(VERSION 3.25)
set(may_use_format "")
set(may_use_kernels "format")
set(may_use_codec "format;kernels")
set(may_use_interface "format;codec")
set(rooms format kernels codec interface)

set(wrong "")
set(checked 0)
foreach(room IN LISTS rooms)
  file(GLOB_RECURSE files LIST_DIRECTORIES false "${SOURCE}/src/${room}/*.h" "${SOURCE}/src/${room}/*.cpp")
  foreach(file IN LISTS files)
    math(EXPR checked "${checked} + 1")
    file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line IN LISTS lines)
      if(NOT line MATCHES "include[ \t]*\"([a-z_]+)/[^\"]+\"")
        continue()
      endif()
      set(used "${CMAKE_MATCH_1}")
      if(used STREQUAL room OR NOT used IN_LIST rooms)
        continue()  # its own folder, or a subfolder of it (kernels/avx2/...)
      endif()
      if(NOT used IN_LIST may_use_${room})
        file(RELATIVE_PATH shown ${SOURCE} ${file})
        string(APPEND wrong "\n  ${shown} (in ${room}/) uses ${used}/: ${line}")
      endif()
    endforeach()
  endforeach()
endforeach()

if(wrong)
  message(FATAL_ERROR "a folder of src/ reaches into one it may not use:${wrong}")
endif()
message(STATUS "${checked} files of src/ use only the folders their room may use")
