#include "app/ApplicationScreens.h"

#include "app/AccountScreens.h"
#include "app/ApplicationState.h"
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
#include "app/UnionScreens.h"

DesktopScreens desktopScreens(ApplicationState &state, OutboxSender &outbox, NetworkPath *networkPath,
                              const std::shared_ptr<RelayTransport> &relay)
{
    DesktopScreens screens;
    // The conversation screen opens the same sheets in the main window and
    // from the archived list.
    ThreadView::Sheets threadSheets;
    readingscreens::add(threadSheets);
    // Each feature adds its sheets to the window and to the conversation
    // screen before the screens below copy the conversation's sheets.
    focusscreens::add(screens, threadSheets);
    pairingscreens::add(screens, threadSheets, state.notifications);
    accountscreens::add(screens, threadSheets, state.recentUsage);
    modelservicescreens::add(screens, threadSheets);
    automationscreens::add(screens, threadSheets);
    unionscreens::add(screens, threadSheets);
    previewscreens::add(screens, threadSheets);
    // Last: the review's conversation inside the GitHub sheet opens every
    // sheet the others added.
    githubscreens::add(screens, threadSheets, state.conversations, outbox);
    screens.handoff = libraryscreens::handoff;
    // The inspector column shows what the conversation screen reports.
    screens.conversation = conversationscreens::pane(threadSheets, state.conversations, outbox, networkPath);
    screens.inspector = runscreens::inspectorPane(state.conversations.inspections);
    composescreens::add(screens, relay);
    libraryscreens::add(screens,
                        conversationscreens::archived(threadSheets, state.conversations, outbox, networkPath));
    recoveryscreens::add(screens, outbox);
    diagnosticscreens::add(screens);
    settingsscreens::add(screens);
    return screens;
}
