# A table for the picture of the layers: layers of one level shown in the
# order written, each one level above the highest it uses, a line without a
# comment shown by its name alone, and a long comment or list of uses wrapped.
include(${CMAKE_CURRENT_LIST_DIR}/../../../../../cmake/LayerRules.cmake)

set(VR_KIT_LAYER kit)

vr_layers(
    "base:"                        # what everything rests on
    "clock:"
    "words:          base"         # the texts; their tables (a ";" inside a comment stays)
    "records:        words clock"  # the records the host answers with, their keys, their JSON and the forms of their dates, which is more than a line holds beside a name
    "kit:            words"        # what draws
    "store:          records"      # private records
    "wire:           records"
    "inbox-view:     kit records"  # the inbox
    "library-view:   kit records"
    "settings-view:  kit records"
    "pairing-view:   kit records"
    "history-view:   kit records"
    "preview-view:   kit records"
    "accounts-view:  kit records"
    "composer-view:  kit records"
    "sync:           store wire"   # what the host said last
    "shell:          sync inbox-view library-view settings-view pairing-view history-view preview-view accounts-view composer-view" # main()
)
