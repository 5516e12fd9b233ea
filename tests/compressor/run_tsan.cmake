# Builds the display-channel thread test in a build tree of its own, with every object
# compiled for ThreadSanitizer, and runs it. Arguments: SOURCE_DIR, BINARY_DIR, UI_DIR.
set(flags "-fsanitize=thread -g -O1")
execute_process(
  COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${BINARY_DIR}
          -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQX_SANITIZE=OFF -DQX_BUILD_TESTS=ON
          -DQX_COMPRESSOR_TSAN_CHILD=ON -DQX_COMPRESSOR_TSAN_UI_DIR=${UI_DIR}
          "-DCMAKE_C_FLAGS=${flags}" "-DCMAKE_CXX_FLAGS=${flags}"
          -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread -DCMAKE_SHARED_LINKER_FLAGS=-fsanitize=thread
          -DCMAKE_MODULE_LINKER_FLAGS=-fsanitize=thread
  RESULT_VARIABLE result OUTPUT_QUIET)
if(result)
  message(FATAL_ERROR "configuring the ThreadSanitizer build failed")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BINARY_DIR} --target qx_display_tsan -j 4
                RESULT_VARIABLE result OUTPUT_QUIET)
if(result)
  message(FATAL_ERROR "building the ThreadSanitizer test failed")
endif()
set(ENV{TSAN_OPTIONS} "halt_on_error=1 exitcode=66")
execute_process(COMMAND ${BINARY_DIR}/tests/compressor/qx_display_tsan RESULT_VARIABLE result)
if(result)
  message(FATAL_ERROR "the ThreadSanitizer run failed (${result})")
endif()
