# A small table for the fixture: storage and relay are siblings on model, the
# kit sits on model alone, and the feature core under thread/ draws nothing.
include(${CMAKE_CURRENT_LIST_DIR}/../../../../cmake/LayerRules.cmake)

set(VR_KIT_LAYER ui-kit)

vr_layers(
    "platform:"
    "text:           platform"
    "model:          text"
    "storage:        model"
    "relay:          model"
    "ui-kit:         model"
    "workspace:      storage relay"
    "transcript:     ui-kit"
    "transcript/web: transcript"
    "thread/core:    workspace"
    "thread:         thread/core transcript")
