# Unity builds: a target's units are compiled a batch at a time, each batch as one unit, so the
# headers they share (the precompiled one, Qt's, Brindle's own) are loaded and their templates
# instantiated once per batch instead of once per file. The files of a batch share one translation
# unit: their file-local names (anonymous namespaces, statics) must differ from each other's.
# -DBRINDLE_UNITY=OFF builds every file on its own, which shows a file that leans on what an
# earlier one in its batch included.
option(BRINDLE_UNITY "Compile the units of each target in batches" ON)

# brindle_unity(<target> [BATCH_SIZE <n>] [ALONE <files…>])
# Batches of n files (16 unless given) in the order the target lists them. Larger batches cost
# less in all (a template or inline function the files share is compiled once per batch: the
# logic library's 15 files take a quarter less time as one batch than as two) but more to rebuild
# after an edit; -DBRINDLE_UNITY=OFF for a long edit session. Files with options of
# their own (COMPILE_DEFINITIONS and the like) always build alone, and so do the ALONE files:
# those with a coroutine whose frame keeps a local of a file-local type (a lambda, a type from an
# anonymous namespace) across a co_await. GCC only lets such a frame be in the file it compiles
# (the unity file includes the others) and warns otherwise (-Wsubobject-linkage, an error here).
function(brindle_unity target)
  cmake_parse_arguments(U "" "BATCH_SIZE" "ALONE" ${ARGN})
  if(NOT BRINDLE_UNITY)
    return()
  endif()
  if(NOT U_BATCH_SIZE)
    set(U_BATCH_SIZE 16)
  endif()
  set_target_properties(${target} PROPERTIES
    UNITY_BUILD ON UNITY_BUILD_MODE BATCH UNITY_BUILD_BATCH_SIZE ${U_BATCH_SIZE})
  if(U_ALONE)
    set_source_files_properties(${U_ALONE} TARGET_DIRECTORY ${target}
      PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  endif()
endfunction()

# brindle_unity_groups(<target> <prefix> <size> <files…>)
# For a target in UNITY_BUILD_MODE GROUP: puts the files, in their order, into groups of <size>
# named <prefix>_0, <prefix>_1 …
function(brindle_unity_groups target prefix size)
  set(index 0)
  foreach(source IN LISTS ARGN)
    math(EXPR group "${index} / ${size}")
    set_source_files_properties(${source} TARGET_DIRECTORY ${target}
      PROPERTIES UNITY_GROUP ${prefix}_${group})
    math(EXPR index "${index} + 1")
  endforeach()
endfunction()
