# Configures a build tree where every object is compiled for ThreadSanitizer (which cannot
# be mixed with the other sanitizers) and builds the given targets there. The tree is
# shared by every ThreadSanitizer run (tests/threads/CMakeLists.txt): the toolkit and SDK
# are built there once.
#   cmake -DSOURCE_DIR=<project> -DBINARY_DIR=<tree> -DTARGETS=<a,b,c>
#         -DCHILD_ARGS=<-DA=1,-DB=2> -P run_tsan_test.cmake
# CHILD_ARGS are the cache settings (comma separated) under which the project defines the
# targets. What a failing step printed is shown, so that a failure can be read in the
# test's own output.

# -O1 with line tables, as the other sanitizer build: reports name file and line, at well
# under the compile time of -O2 -g.
set(flags "-fsanitize=thread")
set(config_flags "-O1 -g1 -DNDEBUG")
string(REPLACE "," ";" child_args "${CHILD_ARGS}")
string(REPLACE "," ";" targets "${TARGETS}")

# Runs one step; on failure shows what it printed and stops.
function(run_step what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(result)
    message("${out}")
    message("${err}")
    message(FATAL_ERROR "${what} failed (${result})")
  endif()
endfunction()

# The tree never runs its own tests: gtest_discover_tests lists cases when they run, not
# after each link.
run_step("configuring the ThreadSanitizer build"
  ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${BINARY_DIR}
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQX_SANITIZE=OFF -DQX_BUILD_TESTS=ON ${child_args}
  -DCMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE=PRE_TEST
  "-DCMAKE_C_FLAGS=${flags}" "-DCMAKE_CXX_FLAGS=${flags}"
  "-DCMAKE_C_FLAGS_RELWITHDEBINFO=${config_flags}" "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=${config_flags}"
  -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread -DCMAKE_SHARED_LINKER_FLAGS=-fsanitize=thread
  -DCMAKE_MODULE_LINKER_FLAGS=-fsanitize=thread)
run_step("building the ThreadSanitizer programs ${TARGETS}"
  ${CMAKE_COMMAND} --build ${BINARY_DIR} --target ${targets} -j 4)
