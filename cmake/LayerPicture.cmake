# cmake [-DSOURCE_DIR=<tree>] [-DPAGE=<file>] [-DWRITE=ON] -P LayerPicture.cmake
# The picture of the layers in <tree>/docs/LAYERS.md (this project's by
# default) is made from the table in <tree>/src/Layers.cmake: every layer,
# level by level from the top one down, with what its line says it holds and
# the layers it uses. A layer's level is 0 when it uses nothing, else one more
# than the highest level it uses, so each level rests only on those below it.
# Only the text between the two marker lines is the picture; the rest of the
# page is written by hand and kept as it is. PAGE names another page to read
# or rewrite instead of <tree>/docs/LAYERS.md.
#
# Without WRITE it fails when the page does not show what the table makes,
# naming the first line that differs and the command that rewrites it (the
# target vr_layer_picture runs that command too); with WRITE=ON it rewrites
# the picture.
cmake_minimum_required(VERSION 3.25)
if(NOT SOURCE_DIR)
    get_filename_component(SOURCE_DIR ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)
endif()
set(table_file ${SOURCE_DIR}/src/Layers.cmake)
set(page_file ${SOURCE_DIR}/docs/LAYERS.md)
if(PAGE)
    set(page_file ${PAGE})
endif()
set(rewrite_command "cmake -DWRITE=ON -P cmake/LayerPicture.cmake")
set(begin_marker "<!-- The picture of the layers: made from src/Layers.cmake by `${rewrite_command}` -->")
set(end_marker "<!-- The end of the picture of the layers -->")
# The picture's lines are no wider than the page's prose.
set(width 118)

include(${table_file})

# What each line of the table says its layer holds: the comment after it.
file(READ ${table_file} table_text)
string(REPLACE ";" "\\;" table_text "${table_text}")
string(REPLACE "\n" ";" table_lines "${table_text}")
foreach(line IN LISTS table_lines)
    if(line MATCHES "^[ \t]*\"[ \t]*([^: \t\"]+)[ \t]*(:[^\"]*)?\"[ \t]*\\)?[ \t]*#[ \t]*(.*)$")
        string(STRIP "${CMAKE_MATCH_3}" holds_${CMAKE_MATCH_1})
    endif()
endforeach()

# picture_wrap(<out-var> <first> <indent> <words>...): appends to <out-var>
# the words in lines that start with <first>, then with <indent> spaces, each
# no wider than the page.
function(picture_wrap out first indent)
    string(REPEAT " " ${indent} pad)
    set(lines "${${out}}")
    set(current "${first}")
    set(empty TRUE)
    foreach(word IN LISTS ARGN)
        string(LENGTH "${current} ${word}" length)
        if(NOT empty AND length GREATER width)
            string(APPEND lines "${current}\n")
            set(current "${pad}${word}")
        elseif(empty)
            set(current "${current}${word}")
        else()
            set(current "${current} ${word}")
        endif()
        set(empty FALSE)
    endforeach()
    string(APPEND lines "${current}\n")
    set(${out} "${lines}" PARENT_SCOPE)
endfunction()

set(top 0)
set(name_width 0)
foreach(layer IN LISTS VR_LAYERS)
    list(APPEND at_level_${VR_LAYER_LEVEL_${layer}} ${layer})
    if(VR_LAYER_LEVEL_${layer} GREATER top)
        set(top ${VR_LAYER_LEVEL_${layer}})
    endif()
    string(LENGTH "${layer}" length)
    if(length GREATER name_width)
        set(name_width ${length})
    endif()
endforeach()
math(EXPR column "${name_width} + 2")

string(ASCII 1 semicolon)
set(picture "```text\n")
foreach(level RANGE ${top} 0 -1)
    # string(LENGTH) counts bytes: the rule's lines are counted apart.
    set(words " level ${level} ")
    string(LENGTH "${words}" length)
    math(EXPR rest "${width} - ${length} - 2")
    string(REPEAT "─" ${rest} line)
    string(APPEND picture "──${words}${line}\n")
    foreach(layer IN LISTS at_level_${level})
        string(LENGTH "${layer}" length)
        math(EXPR gap "${column} - ${length}")
        string(REPEAT " " ${gap} pad)
        # The comment's words, a ";" in them kept out of the list's way.
        set(holds "")
        if(DEFINED holds_${layer})
            string(REPLACE ";" "${semicolon}" holds "${holds_${layer}}")
            string(REPLACE " " ";" holds "${holds}")
        endif()
        if(holds)
            picture_wrap(picture "${layer}${pad}" ${column} ${holds})
        else()
            string(APPEND picture "${layer}\n")
        endif()
        if(VR_LAYER_USES_${layer})
            string(REPEAT " " ${column} pad)
            math(EXPR indent "${column} + 5")
            picture_wrap(picture "${pad}uses " ${indent} ${VR_LAYER_USES_${layer}})
        endif()
    endforeach()
endforeach()
string(APPEND picture "```\n")
string(REPLACE "${semicolon}" ";" picture "${picture}")

file(READ ${page_file} page)
string(FIND "${page}" "${begin_marker}\n" begin)
string(FIND "${page}" "${end_marker}" end)
if(begin EQUAL -1 OR end EQUAL -1 OR end LESS begin)
    message(FATAL_ERROR "The page of the layers shows no picture made from the table:\n"
        "  docs/LAYERS.md lacks the line \"${begin_marker}\" before the line \"${end_marker}\"\n")
endif()
string(LENGTH "${begin_marker}\n" length)
math(EXPR begin "${begin} + ${length}")
math(EXPR length "${end} - ${begin}")
string(SUBSTRING "${page}" ${begin} ${length} shown)
if(shown STREQUAL picture)
    message(STATUS "docs/LAYERS.md shows the layers as src/Layers.cmake has them")
    return()
endif()

if(WRITE)
    string(SUBSTRING "${page}" 0 ${begin} before)
    string(SUBSTRING "${page}" ${end} -1 after)
    file(WRITE ${page_file} "${before}${picture}${after}")
    message(STATUS "docs/LAYERS.md now shows the layers as src/Layers.cmake has them")
    return()
endif()

# The first line that differs, counted from the top of the page.
string(SUBSTRING "${page}" 0 ${begin} before)
string(REGEX MATCHALL "\n" breaks "${before}")
list(LENGTH breaks first_line)
foreach(text IN ITEMS shown picture)
    string(REPLACE ";" "\\;" ${text}_lines "${${text}}")
    string(REPLACE "\n" ";" ${text}_lines "${${text}_lines}")
    list(LENGTH ${text}_lines ${text}_count)
endforeach()
set(index 0)
while(TRUE)
    set(shown_line "(the end of the picture)")
    set(made_line "(the end of the picture)")
    if(index LESS shown_count)
        list(GET shown_lines ${index} shown_line)
    endif()
    if(index LESS picture_count)
        list(GET picture_lines ${index} made_line)
    endif()
    if(NOT shown_line STREQUAL made_line)
        break()
    endif()
    math(EXPR index "${index} + 1")
endwhile()
math(EXPR line_number "${first_line} + ${index} + 1")
message(FATAL_ERROR "docs/LAYERS.md does not show the layers as src/Layers.cmake has them:\n"
    "  line ${line_number} reads \"${shown_line}\"\n"
    "  where the table makes \"${made_line}\"\n"
    "  rewrite the picture from the source folder: ${rewrite_command}\n")
