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

# vr_strip_allowed(<file> <text var> <problems var> <list name>): takes out of
# the text of src/<file> each text the list allows there, so the check does
# not see it, and adds a problem for a listed text the file no longer holds.
# Reads `allowed_files` and `allowed_texts` as vr_read_allow_list made them.
function(vr_strip_allowed file text_var problems_var list_name)
    set(text "${${text_var}}")
    set(problems "${${problems_var}}")
    list(LENGTH allowed_files allowed_count)
    if(allowed_count GREATER 0)
        math(EXPR last "${allowed_count} - 1")
        foreach(index RANGE ${last})
            list(GET allowed_files ${index} allowed_file)
            if(allowed_file STREQUAL file)
                list(GET allowed_texts ${index} allowed_text)
                string(FIND "${text}" "${allowed_text}" at)
                if(at EQUAL -1)
                    string(APPEND problems "  src/${file} no longer holds `${allowed_text}`, which the ${list_name} allows it: take the line out\n")
                endif()
                string(REPLACE "${allowed_text}" "" text "${text}")
            endif()
        endforeach()
    endif()
    set(${text_var} "${text}" PARENT_SCOPE)
    set(${problems_var} "${problems}" PARENT_SCOPE)
endfunction()
