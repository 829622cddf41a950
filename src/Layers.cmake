# The layers of the application and what each uses. Each folder under src/,
# and a subfolder named here (transcript/web), is one library target named
# vr_<folder> ("-" and "/" become "_"; app/ is vr_app and its executable).
#
# One line per layer, "<folder>: <the layers it uses>", bottom to top: a line
# names only layers written above it. A layer's target links, and its files
# include, only the layer itself and what it uses, directly or through the
# layers it names; layers that do not use each other are siblings and stay
# apart. Only the kit and the layers that use it draw (link or include a Qt
# widget module). No file includes another layer's detail/. A line names only
# layers its layer needs: one its files include, or one that alone leads to a
# layer they include. The build checks the links as it configures, and the
# includes and that each use is needed as it builds (src/CMakeLists.txt);
# cmake/LayerRules.cmake holds the rules.
include(${CMAKE_CURRENT_LIST_DIR}/../cmake/LayerRules.cmake)

# The kit: it and the layers that use it may draw, no other layer.
set(VR_KIT_LAYER ui-kit)

vr_layers(
    "platform:"                                                       # our stand-ins for platform services
    "diagnostics:"                                                    # breadcrumbs, feature counts, request metrics
    "ui-kit/core:"                                                    # the kit's tokens: which ink, tone and text role (draws nothing)
    "text:              platform"                                     # L(), language tables, dates and durations (QtCore only)
    "transcript/core:   platform"                                     # parsing Markdown into blocks and attributed runs (draws nothing)
    "model:             text"                                         # host API records and their JSON
    "storage:           model"                                        # the private record store, transcript and photo caches, draft attachment files
    "relay:             model diagnostics"                            # sealed relay and LAN transport
    "ui-kit:            model ui-kit/core"                            # what draws: palette, fonts, symbols, shared controls
    "host-client:       storage relay"                                # requests, retries, errors, endpoint families
    "rounds/core:       transcript/core relay"                        # what a conversation's rounds hold: activity, plans, streaming, timeline rows (draws nothing)
    "transcript:        transcript/core ui-kit"                       # reading Markdown
    "feedback:          host-client"                                  # friendly errors and notices (no widgets)
    "host-service:      host-client"                                  # service mode, the user service unit, the remote connection
    "runs/core:         rounds/core ui-kit/core"                      # what a run did and how far it got (draws nothing)
    "transcript/web:    transcript"                                   # the web reader
    "rounds:            rounds/core ui-kit"                           # the rounds' model, and small views that need nothing above
    "outbox:            feedback"                                     # reliable send
    "runs:              runs/core feedback ui-kit"                    # run status, acceptance, the run inspector
    "workspace:         outbox host-service"                          # the Workspace and its state objects, host sync
    "handoff/core:      outbox runs/core"                             # handing a conversation to another account (draws nothing)
    "timeline/core:     outbox runs/core"                             # what the timeline's rows say and where they sit (draws nothing)
    "github/core:       outbox"                                       # the repository as the host sees it, diffs, pull requests, drafts (draws nothing)
    "preview/core:      outbox"                                       # what a resource link names and how its preview loads (draws nothing)
    "approvals/core:    workspace runs/core"                          # answers, the signed record, recovery (draws nothing)
    "compose/core:      workspace"                                    # drafts, attachments, the composer's rules (draws nothing)
    "library/core:      workspace"                                    # the sidebar's arrangement, filters and confirmations (draws nothing)
    "pairing/core:      workspace"                                    # pairing links, the host form's rules, remote access (draws nothing)
    "accounts/core:     workspace"                                    # accounts, usage, sign-in, this computer's CLI and API services (draws nothing)
    "handoff:           handoff/core ui-kit"                          # handing a conversation to another account
    "github:            github/core ui-kit"                           # the GitHub review sheet
    "preview:           preview/core transcript"                      # file and page previews
    "automations/core:  library/core"                                 # scheduled tasks, their drafts and runs (draws nothing)
    "focus/core:        library/core ui-kit/core"                     # the focus inbox: statuses, lanes, snooze, filters (draws nothing)
    "window/core:       library/core"                                 # the window's rules: the sidebar's derivation, the kinds of sheet, the start watch (draws nothing)
    "conversation/core: approvals/core handoff/core compose/core library/core" # the conversation screen's state, sync, jobs, actions and rules (draws nothing)
    "compose:           compose/core ui-kit"                          # the composer, attachments, the queue
    "approvals:         approvals/core runs transcript"               # approval cards and records
    "pairing:           pairing/core ui-kit"                          # the host pairing form and the remote-access window
    "timeline:          timeline/core handoff compose transcript rounds runs" # the conversation's timeline
    "library:           library/core accounts/core conversation/core compose" # the library of conversations
    "focus:             focus/core ui-kit conversation/core"          # the focus inbox's cards, list and board
    "automations:       automations/core compose"                     # the automations sheet
    "conversation:      conversation/core approvals timeline library" # the conversation screen
    "accounts:          accounts/core library"                        # the account and host chooser, usage, sign-in, local accounts
    "settings:          accounts"                                     # the settings screen and the backup alert
    "window:            window/core accounts timeline"                # the main window: sidebar, middle, columns, focus and keyboard
    "app:               transcript/web conversation focus pairing accounts automations github preview settings window" # main(), the composition root
)

