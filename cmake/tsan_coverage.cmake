# Fails when a source of tests/ or tools/ starts a thread (std::thread, std::jthread,
# std::async, pthread_create) and is not among the sources whose programs run under
# ThreadSanitizer (tests/threads/CMakeLists.txt).
#   cmake -DSOURCE_DIR=<project> -DCOVERED=<path,path> -P tsan_coverage.cmake
cmake_minimum_required(VERSION 3.25)
string(REPLACE "," ";" covered "${COVERED}")
file(GLOB_RECURSE sources RELATIVE ${SOURCE_DIR}
     ${SOURCE_DIR}/tests/*.cpp ${SOURCE_DIR}/tests/*.h ${SOURCE_DIR}/tools/*.cpp ${SOURCE_DIR}/tools/*.h)
set(missing)
foreach(source ${sources})
  file(STRINGS ${SOURCE_DIR}/${source} starts
       REGEX "std::thread [A-Za-z_]|<std::thread>|std::jthread|std::async|pthread_create")
  if(starts AND NOT source IN_LIST covered)
    list(APPEND missing ${source})
  endif()
endforeach()
if(missing)
  list(JOIN missing "\n  " missing)
  message(FATAL_ERROR "These sources start threads but no ThreadSanitizer run covers them "
                      "(add them to tests/threads/CMakeLists.txt):\n  ${missing}")
endif()
