# zelv_unity(<out-var> <name> <root> <batch-size> <source>...)
# Sets <out-var> to the files to compile for <source>...: with ZELV_UNITY on, generated files that
# each include up to <batch-size> of the sources, so the headers they share (the standard library,
# nlohmann/json, fmt, GoogleTest) are parsed, and their inline functions compiled, once per batch
# instead of once per source. A source is included by its path relative to <root>, a folder on the
# target's include path: the generated files then read the same in every clone, and a compiler
# cache shared between clones keeps hitting.
# Names local to a source file (anonymous namespace, static) share a batch with the other sources'
# names, so they must differ across the sources of one target; ZELV_UNITY=OFF compiles every source
# alone (to check that a source includes what it uses).
function(zelv_unity out name root size)
  set(srcs ${ARGN})
  if(NOT ZELV_UNITY)
    set(${out} ${srcs} PARENT_SCOPE)
    return()
  endif()
  list(SORT srcs)
  set(result "")
  set(content "")
  set(count 0)
  set(batch 0)
  list(LENGTH srcs total)
  set(seen 0)
  foreach(s ${srcs})
    file(RELATIVE_PATH rel "${root}" "${s}")
    string(APPEND content "#include \"${rel}\"\n")
    math(EXPR count "${count} + 1")
    math(EXPR seen "${seen} + 1")
    if(count EQUAL size OR seen EQUAL total)
      set(file "${CMAKE_CURRENT_BINARY_DIR}/unity/${name}_${batch}.cpp")
      # Written only when it changed, so a new configure does not rebuild the batch.
      file(CONFIGURE OUTPUT "${file}" CONTENT "// Generated: one batch of ${name}'s sources\n${content}")
      list(APPEND result "${file}")
      set(content "")
      set(count 0)
      math(EXPR batch "${batch} + 1")
    endif()
  endforeach()
  # The sources stay listed (not compiled) for editors and for the dependency on the glob.
  set_source_files_properties(${srcs} PROPERTIES HEADER_FILE_ONLY ON)
  set(${out} ${result} ${srcs} PARENT_SCOPE)
endfunction()
