# cmake -DNM=<nm> -DMODULE=<the log module> -P ModuleExports.cmake
# The log module offers the program its entry point and nothing else: the
# code it carries (the calculations, the shared window parts, Qt's inline
# templates) stays its own, neither exported nor bound to the program's copy.
execute_process(COMMAND "${NM}" -D --defined-only "${MODULE}"
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${NM} -D --defined-only ${MODULE} failed (${rc}):\n${err}")
endif()
string(REGEX MATCHALL "[^\n]+" lines "${out}")
set(exported "")
foreach(line IN LISTS lines)
    string(REGEX REPLACE "^[0-9a-f]* *[A-Za-z] " "" name "${line}")
    list(APPEND exported "${name}")
endforeach()
list(SORT exported)
set(expected qt_plugin_instance qt_plugin_query_metadata_v2)
if(NOT exported STREQUAL expected)
    list(LENGTH exported count)
    list(SUBLIST exported 0 20 first)
    string(REPLACE ";" "\n  " first "${first}")
    message(FATAL_ERROR "the log module exports ${count} symbols, not only its entry point "
                        "(${expected}); the first:\n  ${first}")
endif()
message(STATUS "the log module exports its entry point alone: ${exported}")
