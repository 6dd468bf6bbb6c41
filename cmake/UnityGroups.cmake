# Unity builds by folder: the .cpp files of one folder compile together in
# groups of at most MIREL_UNITY_GROUP_SIZE files (in name order), so the big
# headers (nlohmann's JSON, fmt, the standard library) are parsed once per
# group rather than once per file. Names private to a file (an anonymous
# namespace, a static function) must therefore be unique within its folder:
# a namesake in the same folder is a redefinition error at once, not when the
# group boundaries happen to move.
#
# -DMIREL_UNITY=OFF builds every file on its own.
option(MIREL_UNITY "Compile each folder's sources as unity groups" ON)
set(MIREL_UNITY_GROUP_SIZE 32 CACHE STRING "Most .cpp files in one unity group")

# mirel_unity_groups(target root [FRAME_GROUP] [SIZE n]): sources given by a
# relative path count from the target's folder. SIZE sets the
# group size for this target; with FRAME_GROUP, the files
# outside modules/ (the tests of the frame: a few files per folder) form one
# group set of their own instead of one small group per folder, so their
# private names must be unique across those folders.
function(mirel_unity_groups target root)
  cmake_parse_arguments(PARSE_ARGV 2 arg "FRAME_GROUP" "SIZE" "")
  set(size ${MIREL_UNITY_GROUP_SIZE})
  if(arg_SIZE)
    set(size ${arg_SIZE})
  endif()
  if(NOT MIREL_UNITY)
    return()
  endif()
  get_target_property(sources ${target} SOURCES)
  get_target_property(source_dir ${target} SOURCE_DIR)
  list(TRANSFORM sources PREPEND "${source_dir}/" REGEX "^[^/$]")
  list(SORT sources)
  foreach(source IN LISTS sources)
    if(NOT source MATCHES "\\.cpp$")
      continue()
    endif()
    cmake_path(IS_PREFIX root "${source}" NORMALIZE inside)
    if(NOT inside)
      continue()
    endif()
    file(RELATIVE_PATH relative "${root}" "${source}")
    get_filename_component(folder "${relative}" DIRECTORY)
    if(arg_FRAME_GROUP AND NOT folder MATCHES "^modules/")
      set(folder "frame")
    endif()
    string(MAKE_C_IDENTIFIER "g_${folder}" key)
    if(NOT DEFINED count_${key})
      set(count_${key} 0)
    endif()
    math(EXPR chunk "${count_${key}} / ${size}")
    math(EXPR count_${key} "${count_${key}} + 1")
    set_source_files_properties("${source}" TARGET_DIRECTORY ${target} PROPERTIES UNITY_GROUP "${key}_${chunk}")
  endforeach()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
endfunction()
