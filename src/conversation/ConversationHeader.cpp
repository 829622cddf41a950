/*
 * Builds the head of the conversation screen: a reading toolbar whose round and focus callbacks
 * act on the screen's state, and an options button whose menu is built from conversationmenu
 * items. connectTo ties the menu to the inputs, transcript, job, editor, focus and info sources,
 * and the toolbar to inputs, transcript and focusMode, so each redraws only when its own data
 * moves. The menu is rebuilt only when its items, handoff targets or sheet availability differ
 * from the last build, and it is checked again each time it opens. Each plain menu action sends
 * its id back through chooseMenuItem, which maps ids onto state setters, screen actions and host
 * callbacks.
 */
#include "conversation/ConversationHeader.h"

#include "conversation/ConversationReadingToolbar.h"
#include "conversation/ConversationView.h"
#include "conversation/core/ConversationLayoutRules.h"
#include "diagnostics/FeatureLedger.h"
#include "platform/Defaults.h"
#include "rounds/core/ConversationScrollController.h"
#include "text/Localization.h"
#include "transcript/ReadingBrowser.h"
#include "ui-kit/PlainLabel.h"
#include "ui-kit/PopupMenus.h"
#include "ui-kit/Surfaces.h"
#include "ui-kit/Symbols.h"

#include <QLayout>
#include <QMenu>
#include <QPointer>
#include <QToolButton>

namespace {
// The menu items that open a sheet of a later feature.
std::optional<ConversationView::Sheet> headerLaterSheet(const QString &id)
{
    // These ids are the ones conversationmenu items carry. Any other id returns nullopt, so its
    // action stays enabled whatever sheets the screen provides.
    if (id == u"gitHubSheet")
        return ConversationView::Sheet::gitHub;
    if (id == u"handoffButton")
        return ConversationView::Sheet::handoff;
    if (id == u"handoffExportButton")
        return ConversationView::Sheet::handoffExport;
    if (id == u"readingDemo")
        return ConversationView::Sheet::readingDemo;
    return std::nullopt;
}
} // namespace

ConversationHeader::ConversationHeader(ConversationView &screen) : m_screen(screen)
{
    // The toolbar is parented to the screen, not to the header, so its callbacks capture a guarded
    // pointer and do nothing once the header is gone.
    QPointer<ConversationHeader> self(this);
    ConversationReadingToolbar::Actions toolbar;
    toolbar.chooseRound = [self](const QString &roundID) {
        if (!self)
            return;
        ConversationScreenState &s = self->m_screen.state();
        // The reader stops following the bottom before the jump. The round is also taken out of
        // the collapsed set, so the jump lands on an unfolded round.
        s.scrollController().userScrolledAway();
        s.setFocusRound(roundID);
        QSet<QString> collapsed = s.collapsedRounds();
        collapsed.remove(roundID);
        s.setCollapsedRounds(collapsed);
        s.scrollController().setJumpTargetRoundID(roundID);
    };
    toolbar.toggleFocus = [self] {
        if (!self)
            return;
        // Flips the stored preference, and an unset value counts as false, so the first toggle
        // turns focus mode on. The focused round is cleared in both directions.
        Defaults::shared().set(QStringLiteral("reading.focus"),
                               !Defaults::shared().boolean(QStringLiteral("reading.focus")).value_or(false));
        self->m_screen.state().setFocusRound(std::nullopt);
    };
    // The options button is created inside the toolbar and is added to the toolbar's own layout at
    // the end of the constructor, so it sits after the text size button.
    m_toolbar = new ConversationReadingToolbar(std::move(toolbar), &screen);
    m_options = new popupmenus::MenuButton(m_toolbar);
    m_options->setObjectName(QStringLiteral("conversationOptions"));
    m_options->setAccessibleName(L("会话选项"));
    setPlainToolTip(m_options, L("会话选项"));
    m_options->setAutoRaise(true);
    m_options->setFocusPolicy(Qt::StrongFocus);
    m_optionsMenu = new QMenu(m_options);
    m_optionsMenu->setObjectName(QStringLiteral("conversationOptionsMenu"));
    m_optionsMenu->setAccessibleName(L("会话选项"));
    popupmenus::attach(m_options, m_optionsMenu);
    // Built from the state it shows as that changes, and once more as it
    // opens: the follow toggle changes without notice.
    connect(m_optionsMenu, &QMenu::aboutToShow, this, &ConversationHeader::refreshOptionsMenu);
    m_toolbar->layout()->addWidget(m_options);
}

void ConversationHeader::connectTo(const ConversationSources &sources)
{
    using enum ConversationSource;
    // The menu is redrawn on more sources than the toolbar because its items depend on the job,
    // the editor, focus marks and host info.
    sources.redrawOn(this, {inputs, transcript, job, editor, focus, info}, [this] { redrawOptions(); });
    sources.redrawOn(this, {inputs, transcript, focusMode}, [this] { redrawToolbar(); });
}

void ConversationHeader::redraw()
{
    redrawOptions();
    redrawToolbar();
}

void ConversationHeader::redrawOptions()
{
    // The button is hidden while the session reports a starting request id. The menu is refreshed
    // either way, so it is already current when the button reappears.
    m_options->setVisible(!m_screen.state().session().startingRequestID());
    refreshOptionsMenu();
}

void ConversationHeader::redrawToolbar()
{
    const ConversationScreenState &s = m_screen.state();
    ConversationReadingToolbar::State toolbar;
    toolbar.project = s.session().project();
    toolbar.title = conversationlayout::conversationTitle(s.session(), s.transcript());
    // With no working directory, the copied text falls back to the project.
    toolbar.copyText = s.session().cwd.value_or(s.session().project());
    for (const ReadingRound &round : s.rounds())
        toolbar.rounds.append({round.id, round.number, round.title()});
    // Reads the same key that toggleFocus writes. Unset means off.
    toolbar.focusMode = Defaults::shared().boolean(QStringLiteral("reading.focus")).value_or(false);
    m_toolbar->setState(std::move(toolbar));
    m_options->setIcon(
        Symbols::icon(QStringLiteral("ellipsis.circle"), Look::shared().color(&Ink::muted), 16));
}

void ConversationHeader::refreshOptionsMenu()
{
    using Sheet = ConversationView::Sheet;
    // The menu input is read fresh on every refresh, including the one on aboutToShow, so state
    // that changes without a signal, such as the follow toggle, is shown correctly.
    const conversationmenu::MenuInput input = m_screen.actions().menuInput();
    const QList<conversationmenu::Item> items = conversationmenu::items(input);
    // What else the menu shows: the handoff targets and which later sheets
    // can open.
    QStringList extras;
    // Handoff targets are fetched only when the input reports that there are some. Otherwise the
    // list is empty and any targets submenu stays empty.
    const QList<HandoffTarget> targets =
        input.hasHandoffTargets
            ? m_screen.sync().workspace().handoffTargets(m_screen.state().session().accountId)
            : QList<HandoffTarget>{};
    // Each target adds an "id<TAB>title" entry, and each of the four later sheets adds "1" or "0".
    // For example, two targets with only the GitHub sheet provided give six entries ending 1, 0,
    // 0, 0. Any difference rebuilds the menu even when the items are equal.
    for (const HandoffTarget &target : targets)
        extras << target.id + u'\t' + target.title;
    for (Sheet sheet : {Sheet::gitHub, Sheet::handoff, Sheet::handoffExport, Sheet::readingDemo})
        extras << (m_screen.sheetProvided(sheet) ? QStringLiteral("1") : QStringLiteral("0"));
    // The empty check forces the first build. The cached lists start empty and could otherwise
    // match an input that has no extras.
    if (items == m_menuItems && extras == m_menuExtras && !m_optionsMenu->isEmpty())
        return;
    m_menuItems = items;
    m_menuExtras = extras;
    // clear() deletes the previous actions, and their triggered connections go with them, so no
    // stale lambda keeps firing.
    m_optionsMenu->clear();
    const QColor tint = Look::shared().color(&Ink::muted);
    QPointer<ConversationHeader> self(this);
    for (const conversationmenu::Item &item : items) {
        using Kind = conversationmenu::Item::Kind;
        if (item.kind == Kind::divider) {
            m_optionsMenu->addSeparator();
            continue;
        }
        const QIcon icon = item.symbol.isEmpty() ? QIcon() : Symbols::icon(item.symbol, tint, 16);
        // A submenu item is always filled with the handoff targets fetched above. Each target's
        // action runs a seamless handoff to that target id, passing nullopt as the second
        // argument.
        if (item.kind == Kind::submenu) {
            QMenu *targetsMenu = m_optionsMenu->addMenu(icon, item.text);
            targetsMenu->setObjectName(item.id);
            targetsMenu->menuAction()->setObjectName(item.id);
            targetsMenu->setAccessibleName(item.text);
            for (const HandoffTarget &target : targets) {
                QAction *action = targetsMenu->addAction(
                    Symbols::icon(QStringLiteral("bolt.horizontal.fill"), tint, 16), target.title);
                action->setObjectName(QStringLiteral("seamlessHandoff-") + target.id);
                const QString id = target.id;
                connect(action, &QAction::triggered, this, [self, id] {
                    if (self)
                        (void)self->m_screen.actions().runSeamlessHandoff(id, std::nullopt);
                });
            }
            continue;
        }
        QAction *action = m_optionsMenu->addAction(icon, item.text);
        action->setObjectName(item.id);
        // A toggle's check mark comes from the item. Qt flips it on click, and the next rebuild
        // sets it from the new state.
        if (item.kind == Kind::toggle) {
            action->setCheckable(true);
            action->setChecked(item.checked);
        }
        // Items that open a later sheet are greyed out while the screen provides no such sheet.
        // Sheet availability is part of the extras, so a change here triggers a rebuild.
        if (const auto sheet = headerLaterSheet(item.id))
            action->setEnabled(m_screen.sheetProvided(*sheet));
        // The id is copied because item refers into the local list, which is gone when the action
        // fires.
        const QString id = item.id;
        connect(action, &QAction::triggered, this, [self, id] {
            if (self)
                self->chooseMenuItem(id);
        });
    }
}

// An id with no branch here, such as a submenu or divider id, does nothing.
void ConversationHeader::chooseMenuItem(const QString &id)
{
    ConversationScreenState &s = m_screen.state();
    ConversationActions &actions = m_screen.actions();
    const Conversation &session = s.session();
    if (id == u"renameSession") {
        // The rename dialog is prefilled with the loaded transcript's title, or with the session's
        // title when no transcript is loaded.
        const QString title = s.transcript() ? s.transcript()->title : session.title;
        s.setLibraryChoice(LibraryChoice{LibraryChoice::Action::rename, session.id, title});
    } else if (id == u"focusFollow") {
        actions.toggleFocusFollowed();
    } else if (id == u"focusResolve") {
        actions.setFocusResolved(true);
    } else if (id == u"focusReactivate") {
        actions.setFocusResolved(false);
    } else if (id == u"handoffButton") {
        // The turn limit is cleared first, so the handoff sheet covers the whole conversation
        // rather than a limit left by an earlier choice.
        s.setHandoffUpToTurnId(std::nullopt);
        s.setShowsHandoff(true);
    } else if (id == u"handoffExportButton") {
        s.setHandoffUpToTurnId(std::nullopt);
        s.setShowsHandoffExport(true);
    } else if (id == u"chainModeToggle") {
        // The toggle shows the host's state: it flips when the host answers.
        const bool on = actions.menuInput().chainMode;
        if (QAction *action = m_optionsMenu->findChild<QAction *>(id))
            action->setChecked(on);
        (void)actions.toggleChainMode(!on);
    } else if (id == u"gitHubSheet") {
        FeatureLedger::shared().increment(QStringLiteral("github_sheet_opened"), 1);
        s.setShowsGitHub(true);
    } else if (id == u"showRunInspector") {
        // A host-supplied inspector callback takes priority. Without one, the inspector opens
        // locally in the screen state.
        if (s.inputs().onShowInspector)
            s.inputs().onShowInspector();
        else
            s.setLocalInspector(true);
    } else if (id == u"recoveryCenter") {
        s.setShowsRecovery(true);
    } else if (id == u"manageProjectSessions") {
        // Without a host callback this item does nothing.
        if (s.inputs().onManageSessions)
            s.inputs().onManageSessions(actions.manageScope());
    } else if (id == u"refreshConversation") {
        (void)m_screen.sync().refresh();
    } else if (id == u"followNewMessages") {
        ConversationScrollController &scroll = s.scrollController();
        // Works as a toggle on the scroll controller. When following, it stops following. When not
        // following, it asks to follow the bottom again.
        if (scroll.follow())
            scroll.userScrolledAway();
        else
            scroll.requestFollowBottom();
    } else if (id == u"readingDemo") {
        s.setReadingDemo(true);
    } else if (id == u"copyWorkingFolder") {
        copyToClipboard(session.cwd.value_or(session.project()), false);
    } else if (id == u"officialRemoteControl") {
        // Opens only when an editor is present and offers a control URL.
        if (const std::optional<QUrl> control = s.editor() ? s.editor()->controlURL() : std::nullopt)
            ReadingBrowser::openWithSystem(*control);
    } else if (id == u"shareConversation") {
        // This desktop has no share service: the conversation's text goes to
        // the clipboard, ready to paste anywhere.
        if (s.transcript()) {
            // With no transcript loaded, nothing is copied.
            copyToClipboard(readerlinks::sharedText(s.transcript()->turns, m_screen.agentName()));
        }
    }
}
