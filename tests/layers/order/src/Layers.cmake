# A table with lines written higher than their uses need: a layer that uses
# nothing after one that uses it not, one after a layer of the next level up,
# and one after a layer three levels up, each named with the line it belongs
# before; layers of one level in any order, and a line right above the
# highest layer it uses, are not.
include(${CMAKE_CURRENT_LIST_DIR}/../../../../cmake/LayerRules.cmake)

set(VR_KIT_LAYER view)

vr_layers(
    "base:"
    "words:    base"
    "clock:"
    "records:  words clock"
    "wire:     records"
    "store:    records"
    "sync:     store wire"
    "cache:    records"
    "ticks:    clock"
    "view:     sync")
