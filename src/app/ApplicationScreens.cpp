#include "app/ApplicationScreens.h"

#include "app/AccountScreens.h"
#include "window/ApplicationState.h"
#include "app/AutomationScreens.h"
#include "app/ComposeScreens.h"
#include "app/ConversationScreens.h"
#include "app/DiagnosticScreens.h"
#include "app/FocusScreens.h"
#include "app/GithubScreens.h"
#include "app/LibraryScreens.h"
#include "app/ModelServiceScreens.h"
#include "app/PairingScreens.h"
#include "app/PreviewScreens.h"
#include "app/ReadingScreens.h"
#include "app/RecoveryScreens.h"
#include "app/RunScreens.h"
#include "app/SettingsScreens.h"
#include "app/HandoffScreens.h"

WindowScreens desktopScreens(ApplicationState &state, OutboxSender &outbox, NetworkPath *networkPath,
                              const std::shared_ptr<RelayTransport> &relay)
{
    WindowScreens screens;
    // The conversation screen opens the same sheets in the main window and
    // from the archived list.
    ConversationView::Sheets conversationSheets;
    readingscreens::add(conversationSheets);
    // Each feature adds its sheets to the window and to the conversation
    // screen before the screens below copy the conversation's sheets.
    focusscreens::add(screens);
    pairingscreens::add(screens, state.notifications);
    accountscreens::add(screens, state.recentUsage);
    modelservicescreens::add(screens);
    automationscreens::add(screens);
    handoffscreens::add(screens, conversationSheets);
    previewscreens::add(conversationSheets);
    // Last: the review's conversation inside the GitHub sheet opens every
    // sheet the others added.
    githubscreens::add(screens, conversationSheets, state.conversations, outbox);
    screens.handoff = libraryscreens::handoff;
    // The inspector column shows what the conversation screen reports.
    screens.conversation = conversationscreens::pane(conversationSheets, state.conversations, outbox, networkPath);
    screens.inspector = runscreens::inspectorPane(state.conversations.inspections);
    composescreens::add(screens, relay);
    libraryscreens::add(screens,
                        conversationscreens::archived(conversationSheets, state.conversations, outbox, networkPath));
    recoveryscreens::add(screens, outbox);
    diagnosticscreens::add(screens);
    settingsscreens::add(screens);
    return screens;
}
