# The layers of the application, bottom to top. Each folder under src/ is one
# library target named vr_<folder> ("-" and "/" become "_"; app/ is vr_app and
# its executable). A target links, and a file includes, only its own layer and
# the layers below it: every arrow points down. The build checks the links
# (src/CMakeLists.txt) and the test "layers" checks the includes.
set(VR_LAYERS
    platform        # our stand-ins for platform services
    diagnostics     # breadcrumbs, feature counts, request metrics, haptics
    text            # L(), language tables, dates and durations (QtCore only)
    model           # host API records and their JSON
    transcript/core # parsing Markdown into blocks and attributed runs (draws nothing)
    storage         # the private record store, transcript and photo caches, draft attachment files
    relay           # sealed relay and LAN transport
    host-client     # requests, retries, errors, endpoint families
    feedback        # friendly errors and notices (no widgets)
    outbox          # reliable send
    host-service    # service mode, launch agent, the remote connection
    workspace       # the Workspace and its state objects, host sync
    thread/core     # the thread model: activity, plans, streaming, timeline rows (draws nothing)
    runs/core       # what a run did and how far it got (draws nothing)
    handoff/core    # handing a conversation to another account (draws nothing)
    approvals/core  # answers, the signed record, recovery (draws nothing)
    ui-kit          # what draws: palette, fonts, symbols, shared controls
    transcript      # reading Markdown
    transcript/web
    thread          # the thread model, and small views that need nothing above
    runs            # run status, acceptance, the run inspector
    handoff
    compose
    approvals
    timeline
    library
    conversation    # the thread screen
    app)

# The first layer that may draw: the layers below it link no QtWidgets.
set(VR_FIRST_WIDGET_LAYER ui-kit)

# vr_layer_target(<folder> <out-var>): the target of a layer's folder.
function(vr_layer_target folder out)
    string(REGEX REPLACE "[-/]" "_" name "${folder}")
    set(${out} "vr_${name}" PARENT_SCOPE)
endfunction()

# vr_layer_rank(<folder> <out-var>): the position of a folder in VR_LAYERS, or
# -1 for a folder that is not a layer.
function(vr_layer_rank folder out)
    list(FIND VR_LAYERS "${folder}" rank)
    set(${out} ${rank} PARENT_SCOPE)
endfunction()

# vr_check_layer_links(): stops the configuration when a layer's target links
# a target of a higher layer, or a layer below the first widget layer links
# Qt's widget modules.
function(vr_check_layer_links)
    vr_layer_rank(${VR_FIRST_WIDGET_LAYER} first_widget_rank)
    set(problems "")
    foreach(folder IN LISTS VR_LAYERS)
        vr_layer_target(${folder} target)
        if(NOT TARGET ${target})
            continue()
        endif()
        vr_layer_rank(${folder} rank)
        get_target_property(direct ${target} LINK_LIBRARIES)
        get_target_property(interface ${target} INTERFACE_LINK_LIBRARIES)
        set(links "")
        foreach(list IN ITEMS direct interface)
            if(${list})
                list(APPEND links ${${list}})
            endif()
        endforeach()
        foreach(link IN LISTS links)
            if(link MATCHES "^Qt6?::(Widgets|Svg|SvgWidgets|WebEngineWidgets|PdfWidgets)$" AND rank LESS first_widget_rank)
                string(APPEND problems "  ${target} (${folder}) links ${link}, but only ${VR_FIRST_WIDGET_LAYER} and above may draw\n")
            endif()
            foreach(other IN LISTS VR_LAYERS)
                vr_layer_target(${other} other_target)
                if(link STREQUAL other_target)
                    vr_layer_rank(${other} other_rank)
                    if(other_rank GREATER rank)
                        string(APPEND problems "  ${target} (${folder}) links ${other_target} (${other}), a layer above it\n")
                    endif()
                endif()
            endforeach()
        endforeach()
    endforeach()
    if(problems)
        message(FATAL_ERROR "Links that point up the layers (src/Layers.cmake):\n${problems}")
    endif()
endfunction()
