# Fails when the tool or the Python package reaches inside the library: they
# may use the public header (include/) and the block format's headers
# (src/format/), and nothing else of src/ (codec/, kernels/, interface/).
# Two ways in are checked:
#   - the include paths every target built from tools/ compiles with, its
#     link dependencies' paths included (TARGETS, a file that
#     tests/CMakeLists.txt generates: one set(includes_<target> ...) a target);
#   - every #include in the C and C++ files below DIRS, which must not name
#     a header under src/ outside format/, by a folder ("codec/x.h") or by a
#     path relative to the including file ("../src/codec/x.h"); DIRS names
#     those folders, separated by commas.
# SOURCE is the project's source folder, BINARY its build folder.
set(inside "")
set(allowed "${SOURCE}/src/format")

# Whether path is folder or lies below it.
function(is_under path folder result)
  string(FIND "${path}/" "${folder}/" at)
  if(at EQUAL 0)
    set(${result} TRUE PARENT_SCOPE)
  else()
    set(${result} FALSE PARENT_SCOPE)
  endif()
endfunction()

# The include paths of the tool's targets.
if(TARGETS)
  include(${TARGETS})
  foreach(target IN LISTS tool_targets)
    foreach(dir IN LISTS includes_${target})
      cmake_path(NORMAL_PATH dir)
      string(REGEX REPLACE "/$" "" dir "${dir}")
      is_under("${dir}" "${allowed}" format)
      is_under("${dir}" "${SOURCE}/src" source_side)
      is_under("${dir}" "${BINARY}/src" build_side)
      if(NOT format AND (source_side OR build_side))
        string(APPEND inside "\n  target ${target} compiles with ${dir}")
      endif()
    endforeach()
  endforeach()
endif()

# The includes the sources spell.
set(files "")
string(REPLACE "," ";" DIRS "${DIRS}")
foreach(dir IN LISTS DIRS)
  file(GLOB_RECURSE found LIST_DIRECTORIES false
       "${SOURCE}/${dir}/*.h" "${SOURCE}/${dir}/*.hpp" "${SOURCE}/${dir}/*.c" "${SOURCE}/${dir}/*.cc"
       "${SOURCE}/${dir}/*.cpp" "${SOURCE}/${dir}/*.cxx")
  list(APPEND files ${found})
endforeach()
foreach(file IN LISTS files)
  file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
  get_filename_component(folder ${file} DIRECTORY)
  foreach(line IN LISTS lines)
    if(NOT line MATCHES "include[ \t]*[<\"]([^>\"]+)[>\"]")
      continue()
    endif()
    set(name "${CMAKE_MATCH_1}")
    set(target_path "${folder}/${name}")
    cmake_path(NORMAL_PATH target_path)
    is_under("${target_path}" "${allowed}" format)
    is_under("${target_path}" "${SOURCE}/src" source_side)
    if(name MATCHES "^(codec|kernels|interface)/" OR (source_side AND NOT format))
      file(RELATIVE_PATH shown ${SOURCE} ${file})
      string(APPEND inside "\n  ${shown} includes ${name}")
    endif()
  endforeach()
endforeach()

if(inside)
  message(FATAL_ERROR "the tool or the Python package reaches inside the library:${inside}")
endif()
list(LENGTH files file_count)
list(LENGTH tool_targets target_count)
message(STATUS "${target_count} tool targets and ${file_count} files use only include/ and src/format/")
