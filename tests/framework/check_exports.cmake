# cmake -DNM=<nm> -DREADELF=<readelf> -DMODULE=<file.so> -P check_exports.cmake
# A plug-in module exports its entry points and nothing else, and binds its own calls of
# them to itself.
set(expected ExitDll GetPluginFactory InitDll MAIN ModuleEntry ModuleExit VSTPluginMain)
execute_process(COMMAND ${NM} -D --defined-only --format=posix ${MODULE}
  OUTPUT_VARIABLE out RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "nm failed on ${MODULE}")
endif()
string(REPLACE "\n" ";" lines "${out}")
set(found "")
foreach(line ${lines})
  if(line MATCHES "^([^ ]+) ")
    list(APPEND found ${CMAKE_MATCH_1})
  endif()
endforeach()
list(SORT found)
if(NOT found STREQUAL expected)
  message(FATAL_ERROR "${MODULE} exports [${found}], expected [${expected}]")
endif()
message(STATUS "exports: ${found}")

execute_process(COMMAND ${READELF} -d ${MODULE} OUTPUT_VARIABLE dyn RESULT_VARIABLE rc)
if(NOT rc EQUAL 0 OR NOT dyn MATCHES "SYMBOLIC")
  message(FATAL_ERROR "${MODULE} is not linked with -Bsymbolic")
endif()
