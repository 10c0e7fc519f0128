# Runs the generator and reads what it wrote: every kind of file must read
# with no error, the same arguments must give the same bytes, and --size-mb
# must land on the size asked for.
# Arguments: GEN, PEAK_MEM (the programs), WORK (a scratch directory).
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "failed (${rc}): ${ARGN}\n${out}${err}")
  endif()
endfunction()

function(read_clean file)
  run(${PEAK_MEM} --expect-clean ${file})
endfunction()

run(${GEN} board --blocks 4 --ports 40 --out ${WORK}/a.vbd)
run(${GEN} board --blocks 4 --ports 40 --out ${WORK}/b.vbd)
run(${CMAKE_COMMAND} -E compare_files ${WORK}/a.vbd ${WORK}/b.vbd)
read_clean(${WORK}/a.vbd)

# Another seed is another file.
run(${GEN} board --blocks 4 --ports 40 --seed 2 --out ${WORK}/c.vbd)
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${WORK}/a.vbd ${WORK}/c.vbd
  RESULT_VARIABLE same)
if(same EQUAL 0)
  message(FATAL_ERROR "--seed 2 gave the same file as --seed 1")
endif()
read_clean(${WORK}/c.vbd)

run(${GEN} board --size-mb 0.5 --out ${WORK}/half.vbd)
file(SIZE ${WORK}/half.vbd size)
if(size LESS 524288 OR size GREATER 600000)
  message(FATAL_ERROR "--size-mb 0.5 gave ${size} bytes")
endif()
read_clean(${WORK}/half.vbd)

run(${GEN} wide --size-mb 0.1 --single --out ${WORK}/single.vbd)
run(${GEN} wide --size-mb 0.1 --many --out ${WORK}/many.vbd)
read_clean(${WORK}/single.vbd)
read_clean(${WORK}/many.vbd)
file(STRINGS ${WORK}/single.vbd lines)
list(LENGTH lines count)
if(count GREATER 12)
  message(FATAL_ERROR "--single wrote ${count} lines")
endif()

run(${GEN} tree --repos 2 --boards 10 --out ${WORK}/tree)
file(GLOB_RECURSE boards ${WORK}/tree/repo_*/boards/*/data/*_v2_2_0.vbd)
list(LENGTH boards count)
if(NOT count EQUAL 20)
  message(FATAL_ERROR "tree of 2 x 10 boards holds ${count} board files")
endif()
foreach(f IN LISTS boards)
  read_clean(${f})
endforeach()

run(${GEN} tree --repos 1 --boards 5 --one-name --out ${WORK}/one)
file(GLOB_RECURSE boards ${WORK}/one/repo_000/boards/*/data/*_v2_2_0.vbd)
list(LENGTH boards count)
if(NOT count EQUAL 5)
  message(FATAL_ERROR "--one-name tree of 5 boards holds ${count} board files")
endif()
foreach(f IN LISTS boards)
  read_clean(${f})
endforeach()

file(REMOVE_RECURSE ${WORK})
