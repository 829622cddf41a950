# cmake -DSOURCE_DIR=<fixture tree> -DWORK_DIR=<scratch folder> -DPICTURE=<LayerPicture.cmake> -P PictureKeptCurrent.cmake
# The fixture's page shows the picture its table makes, line for line, and
# the check passes it. Copies of the page whose picture is out of date are each
# refused, naming the first line that differs and the command that rewrites
# it; rewriting such a copy makes the fixture's page again, the prose around
# the picture kept. A copy without its markers is refused and is not rewritten.
cmake_minimum_required(VERSION 3.25)
set(page ${SOURCE_DIR}/docs/LAYERS.md)
file(READ ${page} expected_page)
set(problems "")

# run_picture(<out-result> <out-refusals> <page> [WRITE]): runs the picture's
# script on <page>; the refusals are the indented lines of its error.
function(run_picture out_result out_refusals page_file)
    set(write "")
    if(ARGN)
        set(write -DWRITE=ON)
    endif()
    execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${SOURCE_DIR} -DPAGE=${page_file} ${write} -P ${PICTURE}
        RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
    string(REPLACE ";" "\\;" output "${output}")
    string(REPLACE "\n" ";" lines "${output}")
    set(refusals "")
    foreach(line IN LISTS lines)
        if(line MATCHES "^    ([^ ].*)$")
            list(APPEND refusals "${CMAKE_MATCH_1}")
        endif()
    endforeach()
    set(${out_result} ${result} PARENT_SCOPE)
    set(${out_refusals} "${refusals}" PARENT_SCOPE)
endfunction()

run_picture(result refusals ${page})
if(NOT result EQUAL 0)
    string(APPEND problems "  the fixture's own page is refused: ${refusals}\n")
endif()

# Each case: a name, the text of the fixture's page to replace, what replaces
# it, and the first line that then differs: its number, what it reads, what
# the table makes.
set(fence "```")
set(cases
    "a use dropped|               uses store wire\n|               uses store\n|13|               uses store|               uses store wire"
    "a layer missing at the bottom|clock\n${fence}\n|${fence}\n|46|${fence}|clock"
    "a layer the table lacks|clock\n${fence}\n|clock\nspare\n${fence}\n|47|spare|${fence}"
    "no picture yet|${fence}text\n|<cut>|6|(the end of the picture)|${fence}text")
set(rewrite "rewrite the picture from the source folder: cmake -DWRITE=ON -P cmake/LayerPicture.cmake")
set(index 0)
foreach(case IN LISTS cases)
    string(REPLACE "|" ";" parts "${case}")
    list(GET parts 0 name)
    list(GET parts 1 from)
    list(GET parts 2 to)
    list(GET parts 3 number)
    list(GET parts 4 shown)
    list(GET parts 5 made)
    string(FIND "${expected_page}" "${from}" at)
    if(at EQUAL -1)
        string(APPEND problems "  ${name}: the fixture's page has no \"${from}\"\n")
        continue()
    endif()
    if(to STREQUAL "<cut>")
        # Everything between the markers goes.
        string(SUBSTRING "${expected_page}" 0 ${at} before)
        string(FIND "${expected_page}" "<!-- The end of the picture" end)
        string(SUBSTRING "${expected_page}" ${end} -1 after)
        set(copy "${before}${after}")
    else()
        string(REPLACE "${from}" "${to}" copy "${expected_page}")
    endif()
    math(EXPR index "${index} + 1")
    set(copy_file ${WORK_DIR}/stale-${index}.md)
    file(WRITE ${copy_file} "${copy}")

    run_picture(result refusals ${copy_file})
    set(expected_refusals "line ${number} reads \"${shown}\"" "where the table makes \"${made}\"" "${rewrite}")
    if(result EQUAL 0)
        string(APPEND problems "  ${name}: the check passed a picture out of date\n")
    elseif(NOT refusals STREQUAL expected_refusals)
        string(APPEND problems "  ${name}: the check said\n      ${refusals}\n    instead of\n      ${expected_refusals}\n")
    endif()

    run_picture(result refusals ${copy_file} WRITE)
    file(READ ${copy_file} rewritten)
    if(NOT result EQUAL 0 OR NOT rewritten STREQUAL expected_page)
        string(APPEND problems "  ${name}: rewriting it does not make the fixture's page; it made:\n${rewritten}\n")
    endif()
    run_picture(result refusals ${copy_file})
    if(NOT result EQUAL 0)
        string(APPEND problems "  ${name}: the check refuses the page it rewrote: ${refusals}\n")
    endif()
endforeach()

# A page without the end marker: refused, and neither the check nor a
# rewrite touches it.
string(REPLACE "<!-- The end of the picture of the layers -->\n" "" unmarked "${expected_page}")
set(copy_file ${WORK_DIR}/unmarked.md)
file(WRITE ${copy_file} "${unmarked}")
set(expected_refusals
    "docs/LAYERS.md lacks the line \"<!-- The picture of the layers: made from src/Layers.cmake by `cmake -DWRITE=ON -P cmake/LayerPicture.cmake` -->\" before the line \"<!-- The end of the picture of the layers -->\"")
foreach(write IN ITEMS "" WRITE)
    run_picture(result refusals ${copy_file} ${write})
    file(READ ${copy_file} after)
    if(result EQUAL 0 OR NOT refusals STREQUAL expected_refusals)
        string(APPEND problems "  a page without markers (${write}): the check said \"${refusals}\"\n")
    endif()
    if(NOT after STREQUAL unmarked)
        string(APPEND problems "  a page without markers (${write}) was changed\n")
    endif()
endforeach()

if(problems)
    message(FATAL_ERROR "The picture of the layers is not kept to its table:\n${problems}")
endif()
message(STATUS "The fixture's picture is its table's, and each page out of date is refused and rewritten")
