# cmake -DSOURCE_DIR=<tree> [-DQT_HEADERS=<Qt's include folder>] -P CheckLayerIncludes.cmake
# Fails when a file under <tree>/src includes what its layer may not use (the
# table in <tree>/src/Layers.cmake, or this project's when the tree has none):
#   - a header of a layer it does not use, written "layer/…", <layer/…> or
#     relative to the file ("../layer/…");
#   - another layer's detail/, or a detail/ outside the file's own folder;
#   - one of Qt's drawing headers (<QWidget>, <QtWidgets/QLabel>, …) in a layer
#     that may not draw. QT_HEADERS names the bare headers (<QLabel>) of those
#     modules; without it only the module's own forms (<QtWidgets/…>) are known.
# It also refuses a folder with its own CMakeLists.txt that the table lacks,
# and a layer on a line of the table that the line's layer does not need: none
# of its files includes that layer, nor a layer that only it leads to
# (vr_layer_unused_uses()). A layer above that includes something only through
# such a line lists it on its own line instead.
cmake_minimum_required(VERSION 3.25)
if(NOT SOURCE_DIR)
    message(FATAL_ERROR "give -DSOURCE_DIR=<folder that holds src/>")
endif()
if(EXISTS ${SOURCE_DIR}/src/Layers.cmake)
    include(${SOURCE_DIR}/src/Layers.cmake)
else()
    include(${CMAKE_CURRENT_LIST_DIR}/../src/Layers.cmake)
endif()
set(src ${SOURCE_DIR}/src)

# The bare names of the drawing modules' headers, each a variable, so that a
# lookup costs nothing.
set(drawing_modules_pattern "")
foreach(module IN LISTS VR_DRAWING_MODULES)
    string(APPEND drawing_modules_pattern "|Qt${module}")
    if(QT_HEADERS AND IS_DIRECTORY ${QT_HEADERS}/Qt${module})
        file(GLOB names LIST_DIRECTORIES false RELATIVE ${QT_HEADERS}/Qt${module} ${QT_HEADERS}/Qt${module}/*)
        foreach(name IN LISTS names)
            set(drawing_header_${name} Qt${module})
        endforeach()
    endif()
endforeach()
string(SUBSTRING "${drawing_modules_pattern}" 1 -1 drawing_modules_pattern)
set(drawing_modules_pattern "^(${drawing_modules_pattern})(/|$)")

# Our top folders: an include <x/…> is ours when x is one of them, and one
# without a folder, such as <thread>, never is.
file(GLOB top_folders LIST_DIRECTORIES true RELATIVE ${src} ${src}/*)
foreach(layer IN LISTS VR_LAYERS)
    string(REGEX MATCH "^[^/]+" top "${layer}")
    list(APPEND top_folders ${top})
endforeach()

set(problems "")

file(GLOB_RECURSE build_files RELATIVE ${src} ${src}/*/CMakeLists.txt)
foreach(build_file IN LISTS build_files)
    get_filename_component(folder ${build_file} DIRECTORY)
    if(NOT folder IN_LIST VR_LAYERS)
        string(APPEND problems "  src/${folder} builds a target but is not in the table of layers\n")
    endif()
endforeach()

file(GLOB_RECURSE files RELATIVE ${src} ${src}/*.h ${src}/*.cpp)
list(SORT files)
set(count 0)
foreach(file IN LISTS files)
    vr_layer_of("${file}" own)
    if(own STREQUAL "")
        continue()
    endif()
    math(EXPR count "${count} + 1")
    vr_layer_draws(${own} draws)
    get_filename_component(file_folder ${file} DIRECTORY)
    file(STRINGS ${src}/${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"][^>\"]+[>\"]")
    foreach(line IN LISTS includes)
        string(REGEX REPLACE "^[^<\"]*([<\"])([^>\"]+)[>\"].*$" "\\1;\\2" parsed "${line}")
        list(GET parsed 0 quote)
        list(GET parsed 1 header)
        if(quote STREQUAL "<")
            set(shown "<${header}>")
        else()
            set(shown "\"${header}\"")
        endif()

        # Where the header is, below src/, as the compiler would find it:
        # a quoted name next to the file first, then from src/.
        set(path "")
        if(quote STREQUAL "\"" AND (header MATCHES "^\\.\\.?/" OR EXISTS ${src}/${file_folder}/${header}))
            cmake_path(SET path NORMALIZE "${file_folder}/${header}")
        elseif(header MATCHES "^([^/]+)/")
            if(CMAKE_MATCH_1 IN_LIST top_folders)
                cmake_path(SET path NORMALIZE "${header}")
            endif()
        endif()

        if(path STREQUAL "")
            if(NOT draws AND (header MATCHES "${drawing_modules_pattern}" OR DEFINED drawing_header_${header}))
                string(APPEND problems "  src/${file} (${own}) includes ${shown}, a drawing header, but only ${VR_KIT_LAYER} and the layers that use it may draw\n")
            endif()
            continue()
        endif()
        if(path MATCHES "^\\.\\./")
            continue()
        endif()
        vr_layer_of("${path}" used)
        if(used STREQUAL "")
            continue()
        endif()
        if(path MATCHES "^(.*)/detail/")
            set(detail_owner "${CMAKE_MATCH_1}")
            string(FIND "${file}" "${detail_owner}/" at)
            if(NOT used STREQUAL own)
                string(APPEND problems "  src/${file} (${own}) includes ${shown}, the detail of another layer (${used})\n")
                continue()
            elseif(NOT at EQUAL 0)
                string(APPEND problems "  src/${file} (${own}) includes ${shown}, the detail of another folder (${detail_owner})\n")
                continue()
            endif()
        endif()
        vr_layer_may_use(${own} ${used} allowed)
        if(NOT allowed)
            string(APPEND problems "  src/${file} (${own}) includes ${shown} (${used}), a layer it does not use\n")
        else()
            list(APPEND included_by_${own} ${used})
        endif()
    endforeach()
endforeach()

# A layer on a line of the table that the line's layer does not need.
set(unused_uses "")
foreach(layer IN LISTS VR_LAYERS)
    vr_layer_unused_uses(${layer} "${included_by_${layer}}" unused)
    foreach(other IN LISTS unused)
        string(APPEND unused_uses "  ${layer} uses ${other}, but none of its files includes ${other} or a layer only ${other} leads to\n")
    endforeach()
endforeach()

set(report "")
if(problems)
    string(APPEND report "Includes the layers do not allow (src/Layers.cmake):\n${problems}")
endif()
if(unused_uses)
    string(APPEND report "Uses the table lists that the layer does not need (src/Layers.cmake): remove each from the "
        "layer's line, and where a layer above included it through that line, list it on the line of that layer:\n${unused_uses}")
endif()
if(report)
    message(FATAL_ERROR "${report}")
endif()
message(STATUS "${count} files include only their own layer and the layers it uses, and each use the table lists is needed")
