# How the table of layers (src/Layers.cmake) is read, and the rules the build
# draws from it: the links as it configures, the includes as it builds. The
# table is a call of vr_layers() with one line per layer, "<folder>: <the
# layers it uses>".
#
# A layer may link, and its files may include, itself and every layer it uses:
# those on its line and, through them, whatever those use in turn. A layer
# names only layers written above it, so the table reads bottom to top and can
# hold no cycle. Two layers neither of which uses the other are siblings: they
# stay unordered and know nothing of each other.
#
# A layer's level is 0 when it uses nothing, else one more than the highest
# level among the layers on its line. The table is written level by level: a
# line sits right above the highest layer it uses, never after a layer of a
# higher level, so that where a line stands says how far up its uses reach.
#
# A line names only what its layer needs: a layer its files include, or one
# that leads to a layer they include which no other layer on the line reaches
# (vr_layer_unused_uses()). A layer above that includes something lists it on
# its own line, or a layer that needs it, rather than borrowing a use that a
# line below it does not need.
#
# Only the kit (VR_KIT_LAYER) and the layers that use it may draw, that is link
# or include one of Qt's drawing modules (VR_DRAWING_MODULES).
#
# A folder's detail/ belongs to that folder: only files of the same layer under
# that folder (or its subfolders) include it.

# Qt's modules that draw: the widget modules, and Svg, which paints symbols.
set(VR_DRAWING_MODULES Widgets Svg SvgWidgets WebEngineWidgets PdfWidgets OpenGLWidgets QuickWidgets)

# vr_layers(<line>...): reads the table. Sets VR_LAYERS (every layer, in the
# order written), and for each layer VR_LAYER_USES_<layer> (its line),
# VR_LAYER_REACH_<layer> (everything it may use, itself excluded) and
# VR_LAYER_LEVEL_<layer>: 0 for a layer that uses nothing, else one more than
# the highest level among the layers it uses.
function(vr_layers)
    set(layers "")
    set(problems "")
    foreach(line IN LISTS ARGN)
        if(NOT line MATCHES "^[ \t]*([^: \t]+)[ \t]*(:(.*))?$")
            string(APPEND problems "  \"${line}\" is not \"<folder>: <the layers it uses>\"\n")
            continue()
        endif()
        set(layer "${CMAKE_MATCH_1}")
        string(STRIP "${CMAKE_MATCH_3}" used)
        separate_arguments(used UNIX_COMMAND "${used}")
        if(layer IN_LIST layers)
            string(APPEND problems "  ${layer} is written twice\n")
            continue()
        endif()
        set(reach "")
        set(level 0)
        foreach(other IN LISTS used)
            if(NOT other IN_LIST layers)
                string(APPEND problems "  ${layer} uses ${other}, which is not written above it\n")
                continue()
            endif()
            list(APPEND reach ${other} ${VR_LAYER_REACH_${other}})
            if(VR_LAYER_LEVEL_${other} GREATER_EQUAL level)
                math(EXPR level "${VR_LAYER_LEVEL_${other}} + 1")
            endif()
        endforeach()
        list(REMOVE_DUPLICATES reach)
        list(APPEND layers ${layer})
        set(VR_LAYER_USES_${layer} ${used} PARENT_SCOPE)
        set(VR_LAYER_REACH_${layer} ${reach} PARENT_SCOPE)
        set(VR_LAYER_LEVEL_${layer} ${level} PARENT_SCOPE)
        # Later lines read the reach and level of this one.
        set(VR_LAYER_REACH_${layer} ${reach})
        set(VR_LAYER_LEVEL_${layer} ${level})
    endforeach()
    # Each line sits right above the highest layer it uses: no line follows
    # one of a higher level. Named with the line it belongs before.
    set(highest "")
    foreach(layer IN LISTS layers)
        if(highest AND VR_LAYER_LEVEL_${layer} LESS VR_LAYER_LEVEL_${highest})
            foreach(other IN LISTS layers)
                if(VR_LAYER_LEVEL_${other} GREATER VR_LAYER_LEVEL_${layer})
                    set(place ${other})
                    break()
                endif()
            endforeach()
            string(APPEND problems "  ${layer} (level ${VR_LAYER_LEVEL_${layer}}) is written after ${highest} "
                "(level ${VR_LAYER_LEVEL_${highest}}), higher than it needs: write it before ${place}\n")
        elseif(NOT highest OR VR_LAYER_LEVEL_${layer} GREATER VR_LAYER_LEVEL_${highest})
            set(highest ${layer})
        endif()
    endforeach()
    if(problems)
        message(FATAL_ERROR "The table of layers (src/Layers.cmake) does not read:\n${problems}")
    endif()
    set(VR_LAYERS ${layers} PARENT_SCOPE)
endfunction()

# vr_layer_target(<folder> <out-var>): the target of a layer's folder.
function(vr_layer_target folder out)
    string(REGEX REPLACE "[-/]" "_" name "${folder}")
    set(${out} "vr_${name}" PARENT_SCOPE)
endfunction()

# vr_layer_may_use(<layer> <other> <out-var>): TRUE when files of <layer> may
# include, and its target link, those of <other>.
function(vr_layer_may_use layer other out)
    if(layer STREQUAL other OR other IN_LIST VR_LAYER_REACH_${layer})
        set(${out} TRUE PARENT_SCOPE)
    else()
        set(${out} FALSE PARENT_SCOPE)
    endif()
endfunction()

# vr_layer_unused_uses(<layer> <included> <out-var>): the layers on <layer>'s
# line that it does not need, given <included>, the layers its files include.
# A layer on the line is needed when a file includes it, or includes a layer
# that only it leads to: one that none of the line's other layers reaches.
# Where two layers on the line both lead to what the files include and nothing
# else needs either, the one written first is reported and the rest of the
# line is judged without it, so that removing every layer reported leaves a
# line that still reaches all the files include.
function(vr_layer_unused_uses layer included out)
    set(kept ${VR_LAYER_USES_${layer}})
    set(unused "")
    foreach(other IN LISTS VR_LAYER_USES_${layer})
        if(other IN_LIST included)
            continue()
        endif()
        set(elsewhere "")
        foreach(rest IN LISTS kept)
            if(NOT rest STREQUAL other)
                list(APPEND elsewhere ${rest} ${VR_LAYER_REACH_${rest}})
            endif()
        endforeach()
        set(needed FALSE)
        foreach(reached IN LISTS VR_LAYER_REACH_${other})
            if(reached IN_LIST included AND NOT reached IN_LIST elsewhere)
                set(needed TRUE)
                break()
            endif()
        endforeach()
        if(NOT needed)
            list(REMOVE_ITEM kept ${other})
            list(APPEND unused ${other})
        endif()
    endforeach()
    set(${out} ${unused} PARENT_SCOPE)
endfunction()

# vr_layer_draws(<layer> <out-var>): TRUE when <layer> is the kit or uses it.
function(vr_layer_draws layer out)
    vr_layer_may_use(${layer} ${VR_KIT_LAYER} draws)
    set(${out} ${draws} PARENT_SCOPE)
endfunction()

# vr_layer_of(<path below src/> <out-var>): the layer a path belongs to, the
# longest folder of the table it lies in ("transcript/web/X.h" is
# transcript/web, "transcript/detail/Y.h" transcript), or "" for none.
function(vr_layer_of path out)
    set(found "")
    set(prefix "")
    string(REPLACE "/" ";" parts "${path}")
    list(LENGTH parts count)
    math(EXPR last "${count} - 2")
    if(last GREATER_EQUAL 0)
        foreach(index RANGE ${last})
            list(GET parts ${index} part)
            if(prefix STREQUAL "")
                set(prefix "${part}")
            else()
                string(APPEND prefix "/${part}")
            endif()
            if(prefix IN_LIST VR_LAYERS)
                set(found "${prefix}")
            endif()
        endforeach()
    endif()
    set(${out} "${found}" PARENT_SCOPE)
endfunction()

# vr_check_layer_links(): stops the configuration when a layer's target links
# the target of a layer it does not use, or a layer that may not draw links
# one of Qt's drawing modules.
function(vr_check_layer_links)
    foreach(folder IN LISTS VR_LAYERS)
        vr_layer_target(${folder} target)
        set(layer_of_${target} ${folder})
    endforeach()
    set(problems "")
    foreach(folder IN LISTS VR_LAYERS)
        vr_layer_target(${folder} target)
        if(NOT TARGET ${target})
            continue()
        endif()
        vr_layer_draws(${folder} draws)
        set(links "")
        foreach(property IN ITEMS LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
            get_target_property(listed ${target} ${property})
            if(listed)
                # Names inside generator expressions count as links too.
                string(REGEX MATCHALL "(vr_[A-Za-z0-9_]+|Qt6?::[A-Za-z0-9]+)" names "${listed}")
                list(APPEND links ${names})
            endif()
        endforeach()
        list(REMOVE_DUPLICATES links)
        foreach(link IN LISTS links)
            if(link MATCHES "^Qt6?::(.+)$")
                if(CMAKE_MATCH_1 IN_LIST VR_DRAWING_MODULES AND NOT draws)
                    string(APPEND problems
                        "  ${target} (${folder}) links ${link}, but only ${VR_KIT_LAYER} and the layers that use it may draw\n")
                endif()
            elseif(DEFINED layer_of_${link})
                vr_layer_may_use(${folder} ${layer_of_${link}} allowed)
                if(NOT allowed)
                    string(APPEND problems "  ${target} (${folder}) links ${link} (${layer_of_${link}}), a layer it does not use\n")
                endif()
            endif()
        endforeach()
    endforeach()
    if(problems)
        message(FATAL_ERROR "Links the layers do not allow (src/Layers.cmake):\n${problems}")
    endif()
endfunction()
