# Builds one test program in a build tree of its own where every object is compiled for
# ThreadSanitizer (which cannot be mixed with the other sanitizers), and runs it. The
# tree is shared by all such tests (give them the RESOURCE_LOCK qx_tsan_tree): the
# toolkit and SDK are built there once.
#   cmake -DSOURCE_DIR=<project> -DBINARY_DIR=<tree> -DTARGET=<target>
#         -DEXECUTABLE=<its path inside the tree> -DCHILD_ARGS=<-DA=1,-DB=2> -P run_tsan_test.cmake
# CHILD_ARGS are the cache settings (comma separated) under which the project defines TARGET.
set(flags "-fsanitize=thread -g -O1")
string(REPLACE "," ";" child_args "${CHILD_ARGS}")
execute_process(
  COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${BINARY_DIR}
          -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQX_SANITIZE=OFF -DQX_BUILD_TESTS=ON ${child_args}
          "-DCMAKE_C_FLAGS=${flags}" "-DCMAKE_CXX_FLAGS=${flags}"
          -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread -DCMAKE_SHARED_LINKER_FLAGS=-fsanitize=thread
          -DCMAKE_MODULE_LINKER_FLAGS=-fsanitize=thread
  RESULT_VARIABLE result OUTPUT_QUIET)
if(result)
  message(FATAL_ERROR "configuring the ThreadSanitizer build failed")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BINARY_DIR} --target ${TARGET} -j 4
                RESULT_VARIABLE result OUTPUT_QUIET)
if(result)
  message(FATAL_ERROR "building the ThreadSanitizer test ${TARGET} failed")
endif()
set(ENV{TSAN_OPTIONS} "halt_on_error=1 exitcode=66")
execute_process(COMMAND ${BINARY_DIR}/${EXECUTABLE} RESULT_VARIABLE result)
if(result)
  message(FATAL_ERROR "the ThreadSanitizer run of ${TARGET} failed (${result})")
endif()
