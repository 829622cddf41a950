/*
 * Shows the library's projects as tiered cards in a scroll area. An error block and a sign-in line
 * sit above the cards, and an overlay is centred over the whole list. `refresh` rebuilds the rows
 * first, then sets the error block, the sign-in button and the overlay from `libraryscreen` rules.
 * Those rules take the view's error, the workspace's sync error and sync date, and the account.
 * `rebuildRows` builds the rows from the library's projects, settings and hints and the view's
 * search and expansion. It replaces every tier section below the sign-in line, gives the focus
 * back to the row with the same object name, and emits `rowsChanged`.
 */
#include "library/LibraryProjectList.h"

#include "feedback/FriendlyError.h"
#include "library/LibraryRows.h"
#include "library/LibrarySheets.h"
#include "library/core/ConversationLibrary.h"
#include "library/detail/LibraryWidgets.h"
#include "text/Localization.h"
#include "ui-kit/Buttons.h"
#include "ui-kit/ErrorLine.h"
#include "ui-kit/Fonts.h"
#include "ui-kit/Look.h"
#include "ui-kit/Paint.h"
#include "ui-kit/PlainLabel.h"
#include "workspace/LibraryState.h"
#include "workspace/SessionLists.h"
#include "workspace/Workspace.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace librarydetail;

namespace {
// The heading of a tier.
QWidget *tierHeading(ProjectTier tier, QWidget *parent)
{
    // The pinned tier gets its own title and object name; every other tier uses the regular ones.
    auto *label = new PlainLabel(tier == ProjectTier::pinned ? L("置顶项目") : L("普通项目"), parent);
    label->setObjectName(tier == ProjectTier::pinned ? QStringLiteral("tierPinned")
                                                     : QStringLiteral("tierRegular"));
    label->setContentsMargins(18, 14, 18, 6);
    const auto restyle = [label] {
        label->setFont(fonts::textRoleFont(TextRole::Kind::section));
        paint::setTextColor(label, Look::shared().color(&Ink::muted));
    };
    restyle();
    // Font and colour both depend on the look, so they are set now and again on each look change.
    onLookChanged(label, restyle);
    return label;
}

// The rows of one tier on the paper colour, separated by hairlines.
class TierCard final : public QWidget
{
public:
    explicit TierCard(QWidget *parent) : QWidget(parent)
    {
        m_column = new QVBoxLayout(this);
        m_column->setContentsMargins(0, 0, 0, 0);
        m_column->setSpacing(0);
        onLookChanged(this, [this] { update(); });
    }
    QVBoxLayout *column() const { return m_column; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        const Look &look = Look::shared();
        // A paper fill with a hairline at the top and bottom edges; the rows inside draw their own
        // separators.
        painter.fillRect(rect(), look.color(&Ink::paper));
        painter.fillRect(QRect(0, 0, width(), 1), look.color(&Ink::line));
        painter.fillRect(QRect(0, height() - 1, width(), 1), look.color(&Ink::line));
    }

private:
    QVBoxLayout *m_column;
};

} // namespace

LibraryProjectList::LibraryProjectList(LibraryView &view, QWidget *parent)
    : QWidget(parent), m_view(view), m_lists(view.workspace().sessionLists()), m_library(view.library())
{
    // Both the scroll area and the overlay go into cell 0,0 of the grid, which stacks the centred
    // overlay above the list.
    auto *stack = new QGridLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("libraryScroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    // The list widget is resized to the viewport, and with horizontal scrolling off, wide rows
    // must wrap or elide.
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_scroll->setFocusPolicy(Qt::NoFocus);
    paint::styleScrollBars(m_scroll);
    m_list = new QWidget;
    m_list->setObjectName(QStringLiteral("libraryList"));
    // `moveFocus` climbs from a row to the nearest widget carrying this property, so the arrow
    // keys move only among rows of this list.
    m_list->setProperty("libraryList", true);
    m_list->setAutoFillBackground(false);
    m_listLayout = new QVBoxLayout(m_list);
    m_listLayout->setContentsMargins(0, 0, 0, 16);
    m_listLayout->setSpacing(0);

    m_errorBlock = new QWidget(m_list);
    m_errorBlock->setObjectName(QStringLiteral("libraryErrorBlock"));
    auto *errorColumn = new QVBoxLayout(m_errorBlock);
    errorColumn->setContentsMargins(16, 8, 16, 8);
    errorColumn->setSpacing(6);
    m_errorLine = new ErrorLine(QString(), FriendlyError::wording(), m_errorBlock);
    m_errorLine->setObjectName(QStringLiteral("libraryError"));
    errorColumn->addWidget(m_errorLine);
    m_retry = new TextButton(L("重试"), 13, m_errorBlock);
    m_retry->setObjectName(QStringLiteral("libraryRetry"));
    m_retry->setAccessibleName(L("重试"));
    m_retry->setFocusPolicy(Qt::StrongFocus);
    connect(m_retry, &QAbstractButton::clicked, &view, &LibraryView::retry);
    errorColumn->addWidget(m_retry, 0, Qt::AlignLeft);
    m_listLayout->addWidget(m_errorBlock);

    // The button is created on the list and then moved into its holder line. Its text stays empty
    // until `refresh` finds it by this object name and sets it.
    auto *signIn = new KitButton(QString(), ButtonRole::primary, false, false, m_list);
    signIn->setObjectName(QStringLiteral("librarySignIn"));
    connect(signIn, &QAbstractButton::clicked, &view, &LibraryView::signIn);
    m_signIn = new QWidget(m_list);
    auto *signInLine = new QHBoxLayout(m_signIn);
    signInLine->setContentsMargins(16, 8, 16, 8);
    signIn->setParent(m_signIn);
    signInLine->addWidget(signIn, 0, Qt::AlignLeft);
    m_listLayout->addWidget(m_signIn);
    // The stretch keeps the sections at the top; tier sections are inserted after the sign-in
    // line, before the stretch.
    m_listLayout->addStretch(1);
    m_scroll->setWidget(m_list);
    m_overlay = new EmptyStateView(this);
    m_overlay->setObjectName(QStringLiteral("libraryOverlay"));
    stack->addWidget(m_scroll, 0, 0);
    stack->addWidget(m_overlay, 0, 0, Qt::AlignCenter);
}

void LibraryProjectList::restyle()
{
    m_list->setPalette(Look::shared().widgetPalette());
}

void LibraryProjectList::refresh(const std::optional<Account> &account)
{
    // Rows are rebuilt first because the error block and the overlay depend on whether any tier
    // exists and on the row query.
    rebuildRows();
    const bool hasTiers = !m_rows.tiers.isEmpty();
    const std::optional<QString> syncError = m_view.workspace().syncError();
    // An empty result hides the block and clears the message.
    const std::optional<QString> block = libraryscreen::errorBlock(m_view.error(), hasTiers, syncError);
    m_errorBlock->setVisible(block.has_value());
    m_errorLine->setMessage(block.value_or(QString()));
    const bool signIn = libraryscreen::showsSignIn(account);
    m_signIn->setVisible(signIn);
    if (signIn) {
        auto *button = m_signIn->findChild<KitButton *>(QStringLiteral("librarySignIn"));
        // The button carries the account's sign-in title and is enabled only while the manage
        // sheet is available.
        button->setText(libraryscreen::signInTitle(*account));
        button->setAccessibleName(button->text());
        button->setEnabled(m_view.sheets().available(LibrarySheet::manage));
    }
    // The overlay is chosen from six facts: any tiers, a view error, a sync error, the account, a
    // known sync date and an active query.
    switch (libraryscreen::overlay(hasTiers, m_view.error().has_value(), syncError.has_value(), account,
                                   m_view.workspace().syncDate().has_value(), !m_rows.query.isEmpty())) {
    case libraryscreen::Overlay::none:
        m_overlay->hide();
        break;
    case libraryscreen::Overlay::spinner:
        m_overlay->showSpinner();
        // `QWidget::show` is named explicitly because `EmptyStateView`'s own `show(symbol, text)`
        // hides the base overload.
        m_overlay->QWidget::show();
        break;
    case libraryscreen::Overlay::noMatches:
        m_overlay->show(QStringLiteral("magnifyingglass"), L("当前视图中没有匹配结果"));
        m_overlay->QWidget::show();
        break;
    case libraryscreen::Overlay::noProjects:
        m_overlay->show(QStringLiteral("folder"), L("还没有项目"));
        m_overlay->QWidget::show();
        break;
    }
}

void LibraryProjectList::rebuildRows()
{
    libraryscreen::RowsInput input;
    input.projects = m_library.projects();
    input.search = m_view.search();
    input.pinnedProjects = m_library.settings().pinnedProjects;
    input.expansion = m_view.expansion();
    input.hints = m_library.projectDirectoryHints();
    // The rules call back into the library to nest a list of conversations; the lambda holds the
    // library by pointer.
    input.nested = [library = &m_library](const QList<Conversation> &list) { return library->nested(list); };
    m_rows = libraryscreen::rows(input);

    // The row that has the focus gets it back after the rebuild.
    QString focused;
    // Walks up from the focus widget to the nearest row inside this list and keeps its object
    // name. Row names carry ids, so the new row for the same item gets the same name.
    for (QWidget *widget = QApplication::focusWidget(); widget; widget = widget->parentWidget())
        if (widget->property("libraryRow").toBool() && m_list->isAncestorOf(widget)) {
            focused = widget->objectName();
            break;
        }
    // Old rows go later: a row may be rebuilt from its own click.
    for (QWidget *old :
         m_list->findChildren<QWidget *>(QStringLiteral("libraryTier"), Qt::FindDirectChildrenOnly)) {
        m_listLayout->removeWidget(old);
        old->hide();
        // The section's name is cleared so that a rebuild running before its deferred deletion
        // does not collect it again.
        old->setObjectName(QString());
        old->deleteLater();
    }
    QList<QWidget *> sections;
    // New sections go right after the sign-in line, in tier order, starting at this index.
    int at = m_listLayout->indexOf(m_signIn) + 1;
    const bool searching = !m_rows.query.isEmpty();
    const QList<Conversation> &sessions = m_lists.sessions();
    // One `Actions` value built on the view is shared by every row, and rows test it before each
    // call.
    const libraryrows::Actions actions(&m_view);
    for (const LibraryTier &tier : m_rows.tiers) {
        auto *section = new QWidget(m_list);
        section->setObjectName(QStringLiteral("libraryTier"));
        auto *sectionColumn = new QVBoxLayout(section);
        sectionColumn->setContentsMargins(0, 0, 0, 0);
        sectionColumn->setSpacing(0);
        sectionColumn->addWidget(tierHeading(tier.tier, section));
        auto *card = new TierCard(section);
        for (const LibraryRow &row : tier.rows) {
            switch (row.kind) {
            case LibraryRow::Kind::project: {
                // A hint is passed only for a group present in the rows' hint map; otherwise the
                // label shows none.
                const std::optional<QString> hint =
                    m_rows.hints.contains(row.group.id)
                        ? std::optional<QString>(m_rows.hints.value(row.group.id))
                        : std::nullopt;
                card->column()->addWidget(new libraryrows::ProjectHeaderRow(
                    m_library.state(), actions, row.group, m_rows.query, hint, row.expanded,
                    tier.tier == ProjectTier::pinned, card));
                break;
            }
            case LibraryRow::Kind::firstConversation:
                card->column()->addWidget(new libraryrows::FirstConversationRow(actions, row.group, card));
                break;
            case LibraryRow::Kind::conversation: {
                // While searching, no conversation is drawn as a member; otherwise the library
                // decides against the full session list.
                const bool member = !searching && ConversationLibrary::isMember(row.conversation, sessions);
                // The pin mark may show only in the regular tier, since `showsPin` is true for
                // regular rows alone.
                card->column()->addWidget(
                    new libraryrows::ConversationRow(m_lists, m_library.state(), actions, row.conversation,
                                                     tier.tier == ProjectTier::regular, member, card));
                break;
            }
            }
        }
        sectionColumn->addWidget(card);
        m_listLayout->insertWidget(at++, section);
        section->show();
        sections.append(section);
    }
    // The ids are gathered from the same rows in display order and stored before `rowsChanged` is
    // emitted.
    QStringList ids;
    for (const LibraryTier &tier : m_rows.tiers)
        for (const LibraryRow &row : tier.rows)
            ids.append(row.id());
    // Only the new sections are searched, because rows inside the old sections keep their names
    // until they are deleted.
    if (!focused.isEmpty())
        for (QWidget *section : sections)
            if (auto *again = section->findChild<QWidget *>(focused)) {
                again->setFocus(Qt::OtherFocusReason);
                break;
            }
    m_rowIDs = ids;
    emit rowsChanged();
}
