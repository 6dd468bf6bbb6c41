# -DMIREL_SANITIZE=ON builds everything (the core library, the server, the
# tests and their tools) with AddressSanitizer and UndefinedBehaviorSanitizer;
# the test build of scripts/test.sh is such a build. Undefined behaviour stops
# the program as a memory error does. The options every sanitized program
# starts with, leak checking and its suppressions among them, are compiled
# into it (cmake/sanitizer_options.cpp), so ctest, a direct run of
# mirel-tests and the mirel-server children the tests start behave alike; an
# ASAN_OPTIONS, UBSAN_OPTIONS or LSAN_OPTIONS in the environment still
# overrides them option by option.
option(MIREL_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer (the test build of scripts/test.sh)" OFF)
if(MIREL_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
  add_compile_definitions(MIREL_SANITIZED=1)
endif()

# mirel_sanitizer_options(target): gives a program of a sanitized build its
# default options; a no-op otherwise.
function(mirel_sanitizer_options target)
  if(NOT MIREL_SANITIZE)
    return()
  endif()
  target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/cmake/sanitizer_options.cpp)
  set_source_files_properties(${PROJECT_SOURCE_DIR}/cmake/sanitizer_options.cpp PROPERTIES
    SKIP_UNITY_BUILD_INCLUSION ON SKIP_PRECOMPILE_HEADERS ON
    COMPILE_DEFINITIONS "MIREL_LSAN_SUPPRESSIONS=\"${PROJECT_SOURCE_DIR}/cmake/lsan.supp\"")
endfunction()
