# A table whose every use is needed: by an include of that layer, or of a layer
# that only it leads to, even where another use reaches the layer included.
include(${CMAKE_CURRENT_LIST_DIR}/../../../../../cmake/LayerRules.cmake)

set(VR_KIT_LAYER view)

vr_layers(
    "base:"
    "words:    base"
    "clock:    base"
    "records:  words clock"
    "store:    records"
    "wire:     records"
    "sync:     store wire records"
    "view:     wire clock")
