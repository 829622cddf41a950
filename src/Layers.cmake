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
    "text:              platform"                                     # L(), language tables, dates and durations (QtCore only)
    "model:             text"                                         # host API records and their JSON
    "ui-kit/core:"                                                    # the kit's tokens: which ink, tone and text role (draws nothing)
    "transcript/core:   platform"                                     # parsing Markdown into blocks and attributed runs (draws nothing)
    "storage:           model"                                        # the private record store, transcript and photo caches, draft attachment files
    "relay:             model diagnostics"                            # sealed relay and LAN transport
    "host-client:       storage relay"                                # requests, retries, errors, endpoint families
    "feedback:          host-client"                                  # friendly errors and notices (no widgets)
    "outbox:            feedback"                                     # reliable send
    "host-service:      host-client"                                  # service mode, the user service unit, the remote connection
    "workspace:         outbox host-service"                          # the Workspace and its state objects, host sync
    "rounds/core:       transcript/core relay"                        # what a conversation's rounds hold: activity, plans, streaming, timeline rows (draws nothing)
    "runs/core:         rounds/core ui-kit/core"                      # what a run did and how far it got (draws nothing)
    "handoff/core:      outbox runs/core"                             # handing a conversation to another account (draws nothing)
    "approvals/core:    workspace runs/core"                          # answers, the signed record, recovery (draws nothing)
    "compose/core:      workspace"                                    # drafts, attachments, the composer's rules (draws nothing)
    "timeline/core:     outbox runs/core"                             # what the timeline's rows say and where they sit (draws nothing)
    "library/core:      workspace"                                    # the sidebar's arrangement, filters and confirmations (draws nothing)
    "focus/core:        library/core ui-kit/core"                     # the focus inbox: statuses, lanes, snooze, filters (draws nothing)
    "pairing/core:      workspace"                                    # pairing links, the host form's rules, remote access (draws nothing)
    "accounts/core:     workspace"                                    # accounts, usage, sign-in, this computer's CLI and API services (draws nothing)
    "automations/core:  workspace"                                    # scheduled tasks, their drafts and runs (draws nothing)
    "github/core:       workspace"                                    # the repository as the host sees it, diffs, pull requests, drafts (draws nothing)
    "preview/core:      workspace"                                    # what a resource link names and how its preview loads (draws nothing)
    "conversation/core: approvals/core handoff/core compose/core"     # the conversation screen's state, sync, jobs, actions and rules (draws nothing)
    "ui-kit:            model ui-kit/core"                            # what draws: palette, fonts, symbols, shared controls
    "transcript:        transcript/core ui-kit"                       # reading Markdown
    "transcript/web:    transcript"                                   # the web reader
    "rounds:            rounds/core transcript"                       # the rounds' model, and small views that need nothing above
    "runs:              workspace runs/core rounds"                   # run status, acceptance, the run inspector
    "handoff:           handoff/core runs"                            # handing a conversation to another account
    "compose:           compose/core conversation/core ui-kit"        # the composer, attachments, the queue
    "approvals:         approvals/core runs"                          # approval cards and records
    "timeline:          timeline/core handoff compose"                # the conversation's timeline
    "library:           library/core conversation/core compose"       # the library of conversations
    "conversation:      conversation/core approvals timeline library" # the conversation screen
    "focus:             focus/core conversation"                      # the focus inbox's cards, list and board
    "pairing:           pairing/core conversation"                    # the host pairing form and the remote-access window
    "accounts:          accounts/core conversation"                   # the account and host chooser, usage, sign-in, local accounts
    "automations:       automations/core conversation"                # the automations sheet
    "github:            github/core conversation"                     # the GitHub review sheet
    "preview:           preview/core conversation"                    # file and page previews
    "settings:          accounts"                                     # the settings screen and the backup alert
    "app:               transcript/web conversation focus pairing accounts automations github preview settings" # main(), the window, the composition root
)

