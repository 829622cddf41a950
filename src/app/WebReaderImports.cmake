# Writes the dynamic list of what the web reader's module takes from the
# executable that opens it, with static libraries: every symbol the module
# leaves undefined. The executable exports those alone; exporting all its
# symbols would cost every start time and memory in the dynamic loader.
# cmake -DNM=<nm> -DMODULE=<module file> -DOUTPUT=<list file> -P WebReaderImports.cmake
execute_process(COMMAND ${NM} -D --undefined-only ${MODULE} OUTPUT_VARIABLE listing RESULT_VARIABLE failed)
if(failed)
    message(FATAL_ERROR "${NM} could not list the symbols of ${MODULE}")
endif()
string(REGEX MATCHALL "[^\n]+" lines "${listing}")
set(content "{\n")
foreach(line IN LISTS lines)
    if(line MATCHES "^ *[A-Za-z] +([^@ ]+)")
        string(APPEND content "  ${CMAKE_MATCH_1};\n")
    endif()
endforeach()
string(APPEND content "};\n")
file(WRITE ${OUTPUT}.new "${content}")
file(COPY_FILE ${OUTPUT}.new ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.new)
