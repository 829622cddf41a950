# vr_read_allow_list(<list file> <files var> <texts var>): the entries of a
# check's list of allowed uses, "src/<file>: `<text>` <why>", as two lists of
# the same length (the file under src/, the exact text). A missing list file
# allows nothing; an entry of another form stops the check.
function(vr_read_allow_list list_file files_out texts_out)
    set(files "")
    set(texts "")
    if(EXISTS ${list_file})
        file(STRINGS ${list_file} entries REGEX "^src/")
        foreach(entry IN LISTS entries)
            if(NOT entry MATCHES "^src/([^:]+): `([^`]+)` (.+)$")
                message(FATAL_ERROR "${list_file}: \"${entry}\" is not \"src/<file>: `<text>` <why>\"")
            endif()
            list(APPEND files "${CMAKE_MATCH_1}")
            list(APPEND texts "${CMAKE_MATCH_2}")
        endforeach()
    endif()
    set(${files_out} "${files}" PARENT_SCOPE)
    set(${texts_out} "${texts}" PARENT_SCOPE)
endfunction()
