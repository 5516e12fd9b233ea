# Runs the sample generator again into a scratch folder and checks that every byte of
# its output equals what the build linked in: the banks are reproducible.
file(REMOVE_RECURSE ${OUT})
execute_process(COMMAND ${GEN} ${OUT} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "generator failed: ${rc}")
endif()
foreach(f drum_samples.bin drum_sample_index.h)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${OUT}/${f} ${REF}/${f} RESULT_VARIABLE diff)
  if(NOT diff EQUAL 0)
    message(FATAL_ERROR "${f} differs between two runs of the generator")
  endif()
endforeach()
file(REMOVE_RECURSE ${OUT})
