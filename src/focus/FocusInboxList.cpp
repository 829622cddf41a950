/*
 * Draws the inbox as one vertical layout that is emptied and refilled on every rebuild: a loading
 * ring until both the inbox state and the board description exist, otherwise header, filter chips,
 * error line, one section per shown column, the drawer, warnings and the empty text. Children fall
 * in two kinds: long-lived ones (header, error line, warnings, and cards kept by item id in
 * m_cards) that are only taken out of the layout, and transient ones in m_transient that are
 * deleted each time. m_used collects the item ids given a place in the current pass, and cards
 * whose ids were not placed are deleted at its end. Once 40 ids are placed, items without an
 * existing card get a placeholder that builds the card when it comes into view. Chip, fold and
 * disclosure taps change state and lead to another rebuild.
 */
#include "focus/FocusInboxList.h"

#include "feedback/FriendlyError.h"
#include "focus/FocusCard.h"
#include "focus/FocusHeader.h"
#include "focus/FocusSpring.h"
#include "focus/core/FocusPresentation.h"
#include "platform/Defaults.h"
#include "platform/Haptics.h"
#include "text/Localization.h"
#include "ui-kit/ErrorLine.h"
#include "ui-kit/Fonts.h"
#include "ui-kit/InkLabel.h"
#include "ui-kit/SpinningRing.h"
#include "workspace/FocusState.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace {
// A preference never written reads as false.
bool focusListPreference(const QString &key)
{
    return Defaults::shared().boolean(key).value_or(false);
}
} // namespace

FocusInboxList::FocusInboxList(FocusEnvironment environment, QWidget *parent)
    : KitWidget(parent), m_env(std::move(environment))
{
    setObjectName(QStringLiteral("focusInboxList"));
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(6);
    m_opener = new FocusOpener(m_env, this);
    m_header = new FocusHeader(m_env, false, this);
    m_errorLine = new ErrorLine(QString(), FriendlyError::wording(), this);
    m_errorLine->setObjectName(QStringLiteral("focusError"));
    m_errorLine->setContentsMargins(4, 0, 4, 0);
    m_warnings = new FocusWarnings(this);
    // The predicate names the preference keys whose change redraws the list: the drawer's key and
    // the closed key.
    redrawOnFocusChanges(
        this, m_env, m_opener,
        [](const QString &key) { return key == focuslist::resolvedKey || key == focuslist::closedKey; },
        [this] { rebuild(); });
    rebuild();
}

void FocusInboxList::setSearch(const QString &search)
{
    // An unchanged search does not rebuild, so typing that ends on the same text costs nothing.
    if (search == m_search)
        return;
    m_search = search;
    rebuild();
}

void FocusInboxList::refresh()
{
    rebuild();
}

void FocusInboxList::clearParts()
{
    // Only layout items are deleted here, not their widgets: header, error line, warnings and
    // cards live on and are added again by rebuild.
    while (QLayoutItem *item = m_layout->takeAt(0))
        delete item;
    for (QWidget *widget : std::as_const(m_transient)) {
        // Hidden at once: the old parts must not show until they are deleted.
        widget->hide();
        widget->deleteLater();
    }
    m_transient.clear();
    m_header->hide();
    m_errorLine->hide();
    m_warnings->hide();
}

void FocusInboxList::rebuild()
{
    // Taken before the old parts go and restored after the new ones exist, around the whole
    // teardown.
    const FocusKeptByName kept(this);
    clearParts();
    // Cleared so this pass records only the ids it places; the sweep at the end relies on that.
    m_used.clear();
    const FocusState *state = m_env.state();
    const std::optional<FocusInbox> &focus = state ? state->focus() : std::optional<FocusInbox>();
    const std::optional<FocusBoardDescription> board = m_env.board(m_search);
    // Either the inbox state or the board description missing means loading: only the ring is
    // shown.
    if (!focus || !board) {
        auto *spinner = new SpinningRing(16, this);
        spinner->setObjectName(QStringLiteral("focusLoading"));
        m_transient.append(spinner);
        m_layout->addSpacing(18);
        m_layout->addWidget(spinner, 0, Qt::AlignHCenter);
        m_layout->addSpacing(18);
    } else {
        // The state's index is used when it has one; otherwise one is built from the inbox now.
        const FocusInboxIndex index = state->index() ? *state->index() : FocusInboxIndex(*focus);
        const QList<FocusColumn> &all = board->columns;
        // Sections and, usually, chips use only columns that have items; with
        // chipsCoverEveryColumn the chips use all columns.
        const QList<FocusColumn> columns = focuslist::columnsWithItems(all);
        const QString picked = focuslist::picked(m_filter, m_search, columns);
        // While searching there is no header and no filter bar, only the matching sections.
        if (m_search.isEmpty()) {
            m_layout->addWidget(m_header);
            // clearParts hid the header, so its visibility is set again from whether it has any
            // parts.
            m_header->setVisible(m_header->layout() && m_header->layout()->count() > 0);
            if (focus->inbox)
                m_layout->addWidget(filterBar(board->chipsCoverEveryColumn ? all : columns, *focus->inbox,
                                              picked, board->chipsCoverEveryColumn));
        }
        if (m_env.error && m_env.error->text()) {
            m_errorLine->setMessage(*m_env.error->text());
            m_layout->addWidget(m_errorLine);
            m_errorLine->show();
        }
        for (const FocusColumn &column : focuslist::shown(columns, picked))
            addSection(column, index, picked != focuslist::all);
        // The drawer of settled items appears only under the whole-inbox chip.
        if (board->hasDrawer && picked == focuslist::all)
            addDrawer(board->segments, index);
        m_warnings->setWarnings(focus->warnings);
        m_layout->addWidget(m_warnings);
        m_warnings->setVisible(!focus->warnings.isEmpty());
        // Empty text is chosen from the columns with items, so it can show even when the drawer is
        // present.
        if (columns.isEmpty()) {
            LabelOptions options;
            options.wraps = true;
            options.namedByText = true;
            QLabel *empty = inkLabel(focuslist::emptyText(m_search, board->emptySaysHandled),
                                     fonts::styledFont(TextStyle::footnote), &Ink::muted, this, options);
            empty->setObjectName(QStringLiteral("focusEmpty"));
            empty->setContentsMargins(4, 14, 4, 14);
            m_transient.append(empty);
            m_layout->addWidget(empty);
        }
    }
    m_layout->addStretch(1);
    // Cards of items that left the inbox go.
    for (auto it = m_cards.begin(); it != m_cards.end();) {
        // Hidden at once and deleted later, so a card that left the inbox does not linger on
        // screen until the event loop runs.
        if (!m_used.contains(it.key())) {
            it.value()->hide();
            it.value()->deleteLater();
            it = m_cards.erase(it);
        } else {
            ++it;
        }
    }
    kept.restore();
}

QWidget *FocusInboxList::filterBar(const QList<FocusColumn> &columns, const FocusInbox::Inbox &inbox,
                                   const QString &picked, bool everyColumn)
{
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("inboxSummary"));
    // Tab goes straight to the chips.
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    scroll->setFixedHeight(46);
    scroll->viewport()->setAutoFillBackground(false);
    auto *row = new QWidget;
    row->setAutoFillBackground(false);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(2, 0, 2, 0);
    layout->setSpacing(6);
    for (const auto &chip : focuslist::chips(columns, inbox, everyColumn)) {
        auto *button = new FocusFilterChip(chip, chip.id == picked, row);
        // The chip's id and the pick at build time are captured; chipTakesTap decides from these
        // two whether the tap does anything.
        connect(button, &QAbstractButton::clicked, this, [this, chip, picked] {
            if (!focuslist::chipTakesTap(chip, picked))
                return;
            Haptics::play(HapticKind::selection);
            FocusSpringCover::cover(this, focusmotion::toggle);
            m_filter = chip.id;
            // Deferred to the event loop: the rebuild deletes this filter bar, and with it the
            // chip whose click is still being handled.
            QTimer::singleShot(0, this, &FocusInboxList::rebuild);
        });
        layout->addWidget(button);
    }
    layout->addStretch(1);
    scroll->setWidget(row);
    m_transient.append(scroll);
    return scroll;
}

void FocusInboxList::addSection(const FocusColumn &column, const FocusInboxIndex &index, bool picked)
{
    const QString key = focuslist::sectionPreferenceKey(column.id);
    // Whether the section is open comes from the column, whether one chip is picked, the stored
    // flag for this column and the search.
    const bool open = focuslist::sectionOpen(column, picked, focusListPreference(key), m_search);
    auto *header = new FocusSectionHeader(column.title, column.total,
                                          column.collapses ? std::optional<bool>(open) : std::nullopt, this);
    header->setObjectName(focuslist::sectionObjectName(column.id));
    if (column.collapses)
        connect(header, &QAbstractButton::clicked, this, [this, key] {
            FocusSpringCover::cover(this, focusmotion::toggle);
            // Flips the stored flag for this column, so the choice outlasts rebuilds.
            Defaults::shared().set(key, !focusListPreference(key));
            Haptics::play(HapticKind::action);
        });
    m_transient.append(header);
    m_layout->addWidget(header);
    // A closed section shows only its header; its cards are not placed, so the sweep deletes them.
    if (!open)
        return;
    if (!column.sections.isEmpty()) {
        for (const FocusSubsection &section : column.sections) {
            // An empty subsection is skipped with its title, so no heading stands alone.
            if (section.items.isEmpty())
                continue;
            LabelOptions options;
            options.opacity = 0.85;
            options.namedByText = true;
            QLabel *title = inkLabel(section.title, fonts::styledFont(12, FontWeight::medium), &Ink::muted,
                                     this, options);
            title->setObjectName(QStringLiteral("focusSection-") + section.id);
            title->setContentsMargins(4, 4, 4, 0);
            m_transient.append(title);
            m_layout->addWidget(title);
            for (const FocusInboxItem &item : section.items)
                addFolded(item, column, index);
        }
        // A column with subsections places only their items, never column.items as well.
        return;
    }
    for (const FocusInboxItem &item : column.items)
        addFolded(item, column, index);
}

void FocusInboxList::addFolded(const FocusInboxItem &item, const FocusColumn &group,
                               const FocusInboxIndex &index)
{
    addCard(item, group.showsStatus, index);
    const QList<FocusInboxItem> folded =
        m_search.isEmpty() ? index.foldedByParent.value(item.id) : QList<FocusInboxItem>();
    if (folded.isEmpty())
        return;
    // m_unfolded holds the ids of parents opened by the person and lasts across rebuilds.
    const bool open = m_unfolded.contains(item.id);
    auto *chip = new FoldedQuestions(int(folded.size()), open, this);
    const QString parent = item.id;
    connect(chip, &FoldedQuestions::toggledOpen, this, [this, parent](bool nowOpen) {
        FocusSpringCover::cover(this, focusmotion::toggle);
        if (nowOpen)
            m_unfolded.insert(parent);
        else
            m_unfolded.remove(parent);
        // Deferred for the same reason as a chip tap: the rebuild deletes this chip.
        QTimer::singleShot(0, this, &FocusInboxList::rebuild);
    });
    m_transient.append(chip);
    m_layout->addWidget(chip);
    if (open)
        for (const FocusInboxItem &child : folded)
            addCard(child, group.showsStatus, index);
}

namespace {
// The cards built at once; the rest wait until they are seen.
constexpr int focusListEagerCards = 40;
} // namespace

void FocusInboxList::addCard(const FocusInboxItem &item, bool showsStatus, const FocusInboxIndex &index)
{
    // Only items with no existing card wait; m_used counts every id placed in this pass,
    // placeholders included.
    if (!m_cards.contains(item.id) && m_used.size() >= focusListEagerCards) {
        // Recorded as used with no card, so the id counts toward the limit and is spared by the
        // end-of-rebuild sweep.
        m_used.insert(item.id, nullptr);
        QPointer<FocusInboxList> self(this);
        const bool showsAccount = index.multiAccountEngines.contains(item.engine);
        auto *slot = focusCardSlot(
            [self, item, showsStatus, showsAccount](BuiltOnSight *place) {
                if (!self)
                    return;
                const int at = self->m_layout->indexOf(place);
                // A placeholder already taken out of the layout by a later rebuild does nothing
                // when it is seen.
                if (at < 0)
                    return;
                FocusCard *card = self->makeCard(item, showsStatus, showsAccount);
                // The card takes the placeholder's exact position before the placeholder is
                // removed, so the order of the list does not shift.
                self->m_layout->insertWidget(at, card);
                self->m_layout->removeWidget(place);
                place->hide();
                place->deleteLater();
                // Taken out of m_transient so the next clearParts does not touch a widget already
                // set for deletion.
                self->m_transient.removeAll(place);
                card->show();
            },
            this);
        m_transient.append(slot);
        m_layout->addWidget(slot);
        return;
    }

    FocusCard::Options options;
    options.identifierPrefix = QStringLiteral("focus");
    options.value = focuspresent::statusTitle(item);
    options.showsAccount = index.multiAccountEngines.contains(item.engine);
    options.showsStatus = showsStatus;
    // Selection compares the environment's id with the item's session id, not the item id.
    options.selected = m_env.selectedID && *m_env.selectedID == item.session.id;
    options.opening = m_opener->opening() == item.id;
    options.draggable = false;
    FocusCard *card = m_cards.value(item.id);
    // A kept card not yet placed in this pass is updated in place, keeping whatever it has open.
    if (card && !m_used.value(item.id)) {
        card->update(item, options);
    } else if (!card) {
        QPointer<FocusOpener> opener = m_opener;
        const QString id = item.id;
        card = new FocusCard(
            m_env, item, options,
            [this, id] {
                if (FocusCard *shown = m_cards.value(id))
                    m_opener->open(shown->item());
            },
            this);
        m_cards.insert(item.id, card);
    } else {
        // The same item twice in one list: a second card of its own.
        card = new FocusCard(
            m_env, item, options, [this, item] { m_opener->open(item); }, this);
        m_transient.append(card);
    }
    // Recorded so the sweep keeps this card and a second placement of the same id takes the
    // duplicate branch.
    m_used.insert(item.id, card);
    m_layout->addWidget(card);
    card->show();
}

void FocusInboxList::addDrawer(const QList<FocusColumn> &groups, const FocusInboxIndex &index)
{
    // The drawer is left out entirely when every group is empty.
    if (std::none_of(groups.begin(), groups.end(), [](const FocusColumn &g) { return !g.items.isEmpty(); }))
        return;
    // Whether the drawer is open comes from its stored flag and the search.
    const bool open = focuslist::drawerOpen(focusListPreference(focuslist::resolvedKey), m_search);
    auto *header = new FocusSectionHeader(L("最近"), std::nullopt, open, this);
    header->setObjectName(QStringLiteral("focusSection-settled"));
    connect(header, &QAbstractButton::clicked, this, [this] {
        FocusSpringCover::cover(this, focusmotion::toggle);
        Defaults::shared().set(focuslist::resolvedKey, !focusListPreference(focuslist::resolvedKey));
        Haptics::play(HapticKind::action);
    });
    m_transient.append(header);
    m_layout->addWidget(header);
    if (!open)
        return;
    for (const FocusColumn &group : groups) {
        if (group.items.isEmpty())
            continue;
        LabelOptions options;
        options.opacity = 0.85;
        options.namedByText = true;
        QLabel *title =
            inkLabel(group.title, fonts::styledFont(12, FontWeight::medium), &Ink::muted, this, options);
        title->setObjectName(QStringLiteral("focusSection-") + group.id);
        title->setContentsMargins(4, 4, 4, 0);
        m_transient.append(title);
        m_layout->addWidget(title);
        for (const FocusInboxItem &item : group.items)
            addCard(item, true, index);
    }
}

FocusCard *FocusInboxList::makeCard(const FocusInboxItem &item, bool showsStatus, bool showsAccount)
{
    FocusCard::Options options;
    options.identifierPrefix = QStringLiteral("focus");
    options.value = focuspresent::statusTitle(item);
    options.showsAccount = showsAccount;
    options.showsStatus = showsStatus;
    options.selected = m_env.selectedID && *m_env.selectedID == item.session.id;
    options.opening = m_opener->opening() == item.id;
    // The card may have been built since the placeholder was made; then it is only updated and
    // reused.
    if (FocusCard *card = m_cards.value(item.id)) {
        card->update(item, options);
        return card;
    }
    const QString id = item.id;
    auto *card = new FocusCard(
        m_env, item, options,
        [this, id] {
            if (FocusCard *shown = m_cards.value(id))
                m_opener->open(shown->item());
        },
        this);
    // Entered in both tables so later rebuilds keep and update this card like any other.
    m_cards.insert(item.id, card);
    m_used.insert(item.id, card);
    return card;
}
