# Runs a layer check on a fixture that breaks the table and compares what it
# refuses, line by line, with the list the fixture expects: each refusal must
# be reported, and nothing the table allows.
#   includes: cmake -DEXPECTED=<file> -DSOURCE_DIR=<tree> -DQT_HEADERS=<dir> -DCHECKER=<script> -P ExpectRefusals.cmake
#   links:    cmake -DEXPECTED=<file> -DPROJECT_DIR=<dir> -DBINARY_DIR=<dir> -P ExpectRefusals.cmake
cmake_minimum_required(VERSION 3.25)
if(SOURCE_DIR)
    execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${SOURCE_DIR} -DQT_HEADERS=${QT_HEADERS} -P ${CHECKER}
        RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
else()
    file(REMOVE_RECURSE ${BINARY_DIR})
    execute_process(COMMAND ${CMAKE_COMMAND} -S ${PROJECT_DIR} -B ${BINARY_DIR}
        RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
endif()
if(result EQUAL 0)
    message(FATAL_ERROR "The check passed a tree it must refuse:\n${output}")
endif()

# The refusals are the indented lines of the error.
string(REPLACE ";" "\\;" output "${output}")
string(REPLACE "\n" ";" lines "${output}")
set(reported "")
foreach(line IN LISTS lines)
    if(line MATCHES "^    ([^ ].*)$")
        list(APPEND reported "${CMAKE_MATCH_1}")
    endif()
endforeach()
file(STRINGS ${EXPECTED} expected REGEX "^[^#]")

set(problems "")
foreach(line IN LISTS expected)
    if(NOT line IN_LIST reported)
        string(APPEND problems "  not reported: ${line}\n")
    endif()
endforeach()
foreach(line IN LISTS reported)
    if(NOT line IN_LIST expected)
        string(APPEND problems "  reported, but allowed: ${line}\n")
    endif()
endforeach()
if(problems)
    message(FATAL_ERROR "The check does not refuse what ${EXPECTED} lists:\n${problems}\nIts output:\n${output}")
endif()
list(LENGTH expected count)
message(STATUS "All ${count} refusals reported, and nothing else")
