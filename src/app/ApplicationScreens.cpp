#include "app/ApplicationScreens.h"

#include "app/ComposeScreens.h"
#include "app/ConversationScreens.h"
#include "app/LibraryScreens.h"
#include "app/ReadingScreens.h"
#include "app/RecoveryScreens.h"
#include "app/RunScreens.h"

DesktopScreens desktopScreens(NetworkPath *networkPath)
{
    DesktopScreens screens;
    // The conversation screen opens the same sheets in the main window and
    // from the archived list.
    ThreadView::Sheets threadSheets;
    readingscreens::add(threadSheets);
    screens.handoff = libraryscreens::handoff;
    // The inspector column shows what the conversation screen reports.
    screens.conversation = conversationscreens::pane(threadSheets, networkPath);
    screens.inspector = runscreens::inspectorPane;
    composescreens::add(screens);
    libraryscreens::add(screens, conversationscreens::archived(threadSheets, networkPath));
    recoveryscreens::add(screens);
    // The remote-access wizard is not built yet: the remote window shows the
    // local host's state in its place.
    screens.remoteWizard = {};
    return screens;
}
