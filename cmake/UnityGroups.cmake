# Unity builds by folder: the .cpp files of one folder compile together in
# groups of at most MIREL_UNITY_GROUP_SIZE files (in name order), so the big
# headers (nlohmann's JSON, fmt, the standard library) are parsed once per
# group rather than once per file. Names private to a file (an anonymous
# namespace, a static function) must therefore be unique within its folder:
# a namesake in the same group is a redefinition error, and a folder of more
# files than a group holds puts a namesake pair in one group as soon as the
# group boundaries move.
#
# -DMIREL_UNITY=OFF builds every file on its own.
option(MIREL_UNITY "Compile each folder's sources as unity groups" ON)
# 64 for the core: a group of the core costs some 10 s of its own at -O2
# (the JSON, store and text helpers every file uses, instantiated and
# optimised once per group), so two groups of one folder cost some 15% more
# than one group of both (docs/PERFORMANCE.md, "Build").
set(MIREL_UNITY_GROUP_SIZE 64 CACHE STRING "Most .cpp files in one unity group")

# mirel_unity_groups(target root [FRAME_GROUP] [BALANCED] [SIZE n]): sources
# given by a relative path count from the target's folder. SIZE sets the
# group size for this target; with FRAME_GROUP, the files outside modules/
# (the tests of the frame: a few files per folder) form one group set of
# their own instead of one small group per folder, so their private names
# must be unique across those folders. BALANCED spreads a folder's files
# evenly over as few groups as SIZE allows (69 files in groups of 64: 35 and
# 34, not 64 and 5); without it the groups fill in name order.
function(mirel_unity_groups target root)
  cmake_parse_arguments(PARSE_ARGV 2 arg "FRAME_GROUP;BALANCED" "SIZE" "")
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
  # The files of each group set (a folder, or the frame's tests), in name
  # order.
  set(keys)
  foreach(source IN LISTS sources)
    if(NOT source MATCHES "\\.cpp$")
      continue()
    endif()
    cmake_path(IS_PREFIX root "${source}" NORMALIZE inside)
    if(NOT inside)
      continue()
    endif()
    # A file kept out of the groups (SKIP_UNITY_BUILD_INCLUSION, set before
    # this call) takes no place in them either.
    get_source_file_property(skip "${source}" TARGET_DIRECTORY ${target} SKIP_UNITY_BUILD_INCLUSION)
    if(skip)
      continue()
    endif()
    file(RELATIVE_PATH relative "${root}" "${source}")
    get_filename_component(folder "${relative}" DIRECTORY)
    if(arg_FRAME_GROUP AND NOT folder MATCHES "^modules/")
      set(folder "frame")
    endif()
    string(MAKE_C_IDENTIFIER "g_${folder}" key)
    list(APPEND keys ${key})
    list(APPEND files_${key} "${source}")
  endforeach()
  list(REMOVE_DUPLICATES keys)
  foreach(key IN LISTS keys)
    list(LENGTH files_${key} count)
    math(EXPR groups "(${count} + ${size} - 1) / ${size}")
    set(index 0)
    foreach(source IN LISTS files_${key})
      if(arg_BALANCED)
        math(EXPR chunk "${index} * ${groups} / ${count}")
      else()
        math(EXPR chunk "${index} / ${size}")
      endif()
      math(EXPR index "${index} + 1")
      set_source_files_properties("${source}" TARGET_DIRECTORY ${target} PROPERTIES UNITY_GROUP "${key}_${chunk}")
    endforeach()
  endforeach()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
endfunction()
