# A table with uses that nothing needs: a layer its files never reach for, one
# of two that lead to the same layer, and the line of a layer with no files.
include(${CMAKE_CURRENT_LIST_DIR}/../../../../../cmake/LayerRules.cmake)

set(VR_KIT_LAYER view)

vr_layers(
    "base:"
    "words:    base"
    "clock:    base"
    "spare:    base"
    "records:  words clock"
    "store:    records"
    "wire:     records"
    "sync:     store wire"
    "view:     sync")
