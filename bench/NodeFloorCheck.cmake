# The floors are floors only if they do the reader's work: node_floor's copy
# of every block must equal the reader's, on a generated board (every kind of
# port and value) and on the examples, faulty one included; text_floor must
# count the reader's statements, pairs and items on the clean ones.
# Arguments: GEN, FLOOR, TEXT_FLOOR (the programs), EXAMPLES (a directory),
# WORK (scratch).
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
execute_process(COMMAND ${GEN} board --size-mb 0.5 --out ${WORK}/board.vbd
  RESULT_VARIABLE rc OUTPUT_QUIET ERROR_QUIET)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "gen failed (${rc})")
endif()

# `program` --verify on each file must pass and print `first` followed by a
# count that is not 0 (a file it found nothing in would prove nothing).
function(verify program first)
  list(LENGTH ARGN count)
  if(count LESS 3)
    message(FATAL_ERROR "only ${count} files for ${program}: ${ARGN}")
  endif()
  foreach(f IN LISTS ARGN)
    execute_process(COMMAND ${program} --verify ${f}
      RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(NOT rc EQUAL 0)
      message(FATAL_ERROR "${program} --verify ${f} failed (${rc}):\n${out}${err}")
    endif()
    if(NOT out MATCHES "^${first} [1-9]")
      message(FATAL_ERROR "${program} found nothing in ${f}: ${out}")
    endif()
  endforeach()
endfunction()

file(GLOB_RECURSE examples ${EXAMPLES}/*.vbd)
verify(${FLOOR} nodes ${WORK}/board.vbd ${examples})
file(GLOB_RECURSE clean ${EXAMPLES}/search/*.vbd)
verify(${TEXT_FLOOR} statements ${WORK}/board.vbd ${clean})
file(REMOVE_RECURSE ${WORK})
