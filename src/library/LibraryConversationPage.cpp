/*
 * Keeps the path of conversations pushed over the library's projects and builds the page that
 * shows the last one. `open` appends a conversation unless its id is already last on the path. It
 * then replaces any earlier page with a new one made of a back bar and the factory's thread
 * widget, and makes that page current in the stacked layout. `back` drops the last entry, then
 * either reopens the new last one or shows the root page again and discards the pushed page. Both
 * emit `pathChanged` once the stack shows the result.
 */
#include "library/LibraryConversationPage.h"

#include "library/LibrarySheets.h"
#include "library/detail/LibraryWidgets.h"
#include "text/Localization.h"
#include "ui-kit/Buttons.h"
#include "ui-kit/Fonts.h"
#include "ui-kit/Look.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QStackedLayout>
#include <QVBoxLayout>

using namespace librarydetail;

namespace {
// The bar over a pushed conversation: back to the projects.
class BackBar final : public QWidget
{
public:
    explicit BackBar(QWidget *parent) : QWidget(parent)
    {
        // The hairline's colour is read from the look at paint time, so a look change only needs a
        // repaint.
        onLookChanged(this, [this] { update(); });
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        // A one-pixel line along the bottom edge separates the bar from the thread below it.
        painter.fillRect(QRect(0, height() - 1, width(), 1), Look::shared().color(&Ink::line));
    }
};
} // namespace

LibraryConversationPage::LibraryConversationPage(LibraryView &view, QStackedLayout &pages, QWidget &root,
                                                 LibraryView::ConversationFactory factory)
    : m_view(view), m_pages(pages), m_root(root), m_factory(std::move(factory))
{}

void LibraryConversationPage::open(const Conversation &conversation)
{
    const LibraryView::ConversationFactory &factory = m_factory;
    // With no factory nothing can be shown, so every path entry equal to the conversation is
    // dropped and the stack is left as it is, with no `pathChanged`.
    if (!factory) {
        m_path.removeAll(conversation);
        return;
    }
    // Reopening the last conversation, as `back` does, does not push it twice; a different id is
    // appended even if it already appears earlier on the path.
    if (m_path.isEmpty() || m_path.last().id != conversation.id)
        m_path.append(conversation);
    if (m_conversationPage) {
        m_pages.removeWidget(m_conversationPage);
        // deleteLater rather than delete, because `open` can run from the old page's own back
        // button through `back`.
        m_conversationPage->deleteLater();
    }
    // The conversation screen is made anew for each conversation.
    auto *page = new QWidget(&m_view);
    page->setObjectName(QStringLiteral("libraryConversationPage"));
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *bar = new BackBar(page);
    auto *barLine = new QHBoxLayout(bar);
    barLine->setContentsMargins(8, 6, 8, 6);
    auto *back = new MenuRow(L("项目"), QStringLiteral("chevron.left"), false, bar);
    back->setObjectName(QStringLiteral("libraryBack"));
    back->setAccessibleName(L("返回项目"));
    back->setFocusPolicy(Qt::StrongFocus);
    // The width is the title's advance in the 14-point font plus a fixed 84 pixels.
    back->setFixedWidth(QFontMetrics(fonts::styledFont(14)).horizontalAdvance(L("项目")) + 84);
    connect(back, &QAbstractButton::clicked, this, &LibraryConversationPage::back);
    barLine->addWidget(back);
    barLine->addStretch(1);
    column->addWidget(bar);
    // The profile callback holds the view weakly, so a call after the view is deleted does
    // nothing.
    QPointer<LibraryView> self(&m_view);
    QWidget *thread = factory(
        conversation, m_view.host(),
        [self] {
            if (self)
                self->sheets().present(LibrarySheet::profile);
        },
        page);
    // The factory may return no widget; the page then holds only the back bar.
    if (thread)
        column->addWidget(thread, 1);
    m_conversationPage = page;
    m_pages.addWidget(page);
    m_pages.setCurrentWidget(page);
    emit pathChanged();
}

void LibraryConversationPage::back()
{
    // Going back with an empty path does nothing and emits nothing.
    if (m_path.isEmpty())
        return;
    m_path.removeLast();
    if (!m_path.isEmpty()) {
        // `open` finds this id already last, so the path shrinks by exactly one.
        open(m_path.last());
        return;
    }
    // The root is made current before the pushed page is removed, so removing the current widget
    // never makes the layout pick some other page.
    m_pages.setCurrentWidget(&m_root);
    if (m_conversationPage) {
        m_pages.removeWidget(m_conversationPage);
        m_conversationPage->deleteLater();
    }
    emit pathChanged();
}
