# The floors are floors only if they do the reader's work: node_floor's copy
# of every block must equal the reader's, on a generated board (every kind of
# port and value) and on the examples, faulty one included; text_floor must
# count the reader's statements, pairs and items on the clean ones.
# Arguments: GEN, FLOOR, TEXT_FLOOR (the programs), EXAMPLES (a directory),
# WORK (scratch).
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
execute_process(COMMAND ${GEN} board --size-mb 0.5 --out ${WORK}/board.vbd RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "gen failed (${rc})")
endif()
file(GLOB_RECURSE examples ${EXAMPLES}/*.vbd)
list(LENGTH examples count)
if(count LESS 2)
  message(FATAL_ERROR "found ${count} example boards below ${EXAMPLES}")
endif()
foreach(f IN ITEMS ${WORK}/board.vbd LISTS examples)
  execute_process(COMMAND ${FLOOR} --verify ${f}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "node_floor --verify ${f} failed (${rc}):\n${out}${err}")
  endif()
  if(NOT out MATCHES "^nodes [1-9]")
    message(FATAL_ERROR "node_floor copied no node of ${f}: ${out}")
  endif()
endforeach()

file(GLOB_RECURSE clean ${EXAMPLES}/search/*.vbd)
list(LENGTH clean count)
if(count LESS 2)
  message(FATAL_ERROR "found ${count} clean example boards below ${EXAMPLES}/search")
endif()
foreach(f IN ITEMS ${WORK}/board.vbd LISTS clean)
  execute_process(COMMAND ${TEXT_FLOOR} --verify ${f}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "text_floor --verify ${f} failed (${rc}):\n${out}${err}")
  endif()
  if(NOT out MATCHES "^statements [1-9]")
    message(FATAL_ERROR "text_floor found no statement in ${f}: ${out}")
  endif()
endforeach()
file(REMOVE_RECURSE ${WORK})
