/*
 * Draws the desktop window's chat column for one conversation: a header with the title, the
 * project, the time and a run-inspector toggle, above either the conversation screen or a plain
 * preview. The window's screen factories make both the conversation pane and the inspector pane
 * from a context whose callbacks hold the window through a QPointer. The choice between screen and
 * preview is made once, in the constructor, from the session copy that the pane keeps. refresh
 * restyles the header from that copy whenever the window's state or the look changes.
 */
#include "app/DesktopChatPane.h"

#include "app/DesktopInspectorStore.h"
#include "app/DesktopWorkspace.h"
#include "app/detail/DesktopShared.h"
#include "text/Dates.h"
#include "text/Localization.h"
#include "ui-kit/Fonts.h"
#include "ui-kit/Look.h"
#include "ui-kit/Paint.h"
#include "ui-kit/Symbols.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The store and the workspace are raw pointers taken now; only the callbacks check whether the
// window still exists.
DesktopPaneContext context(DesktopWorkspace *window, const Conversation &session)
{
    DesktopPaneContext c;
    c.session = session;
    c.host = window->host();
    c.store = &window->inspectorStore();
    c.workspace = &window->workspace();
    QPointer<DesktopWorkspace> guarded(window);
    c.inspectorVisible = [guarded] { return guarded && guarded->showInspector(); };
    c.showInspector = [guarded] {
        if (guarded)
            guarded->setShowInspector(true);
    };
    c.onAccounts = [guarded] {
        if (guarded)
            guarded->setSheet(DesktopSheet::accounts);
    };
    // The project is set before the sheet switches, so the batch sheet opens with the project
    // already in place.
    c.onManageSessions = [guarded](std::optional<QString> project) {
        if (!guarded)
            return;
        guarded->setBatchProject(std::move(project));
        guarded->setSheet(DesktopSheet::batch);
    };
    return c;
}
} // namespace

DesktopChatPane::DesktopChatPane(DesktopWorkspace *window, Conversation session)
    : QWidget(nullptr)
    , m_window(window)
    , m_session(std::move(session))
{
    // Each pane is named for its session, so panes can be told apart by object name.
    setObjectName(QStringLiteral("desktopChatPane-") + m_session.id);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_header = new QWidget(this);
    auto *header = new QHBoxLayout(m_header);
    header->setContentsMargins(24, 14, 14, 12);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    m_title = new QLabel(m_header);
    m_title->setObjectName(QStringLiteral("chatPaneTitle"));
    m_detail = new QLabel(m_header);
    titles->addWidget(m_title);
    titles->addWidget(m_detail);
    header->addLayout(titles, 1);
    m_toggle = new QToolButton(m_header);
    m_toggle->setObjectName(QStringLiteral("inspectorToggle"));
    m_toggle->setAccessibleName(L("运行详情"));
    m_toggle->setAutoRaise(true);
    m_toggle->setCheckable(true);
    connect(m_toggle, &QToolButton::clicked, this, [this] { m_window->setShowInspector(!m_window->showInspector()); });
    header->addWidget(m_toggle, 0, Qt::AlignTop);
    layout->addWidget(m_header);

    const DesktopScreens::Pane &conversation = window->screens().conversation;
    // A conversation that is still starting (it has a starting request ID), or a window without a
    // conversation screen, shows the preview label instead. This pane never swaps one for the
    // other later.
    if (conversation && !m_session.startingRequestID()) {
        m_body = conversation(context(window, m_session));
        layout->addWidget(m_body, 1);
    } else {
        // The conversation's own record, until the conversation screen is there.
        m_preview = new QLabel(this);
        m_preview->setObjectName(QStringLiteral("chatPanePreview"));
        m_preview->setWordWrap(true);
        m_preview->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        m_preview->setTextInteractionFlags(Qt::TextSelectableByMouse);
        auto *holder = new QVBoxLayout;
        holder->setContentsMargins(24, 18, 24, 18);
        holder->addWidget(m_preview);
        holder->addStretch(1);
        layout->addLayout(holder, 1);
    }
    // Fonts and colours are reapplied on each refresh, so a look change restyles the header.
    connect(m_window, &DesktopWorkspace::stateChanged, this, &DesktopChatPane::refresh);
    connect(&Look::shared(), &Look::changed, this, &DesktopChatPane::refresh);
    refresh();
}

void DesktopChatPane::refresh()
{
    m_title->setText(m_session.title.isEmpty() ? L("新对话") : m_session.title);
    m_title->setFont(fonts::styledFont(17, FontWeight::semibold));
    paint::setTextColor(m_title, ink(&Ink::text));
    QString detail = m_session.projectDisplayName();
    const QString time = shortTime(m_session.updatedAt);
    // For example, a project named Notes with a non-empty time reads "Notes · " followed by that
    // time. An empty time leaves the project name alone.
    if (!time.isEmpty())
        detail += QStringLiteral(" · ") + time;
    m_detail->setText(detail);
    m_detail->setFont(fonts::textRoleFont(TextRole::Kind::metadata));
    paint::setTextColor(m_detail, ink(&Ink::muted));
    // The toolbar item exists for a real conversation when a run inspector can show.
    const bool toggle = !m_session.startingRequestID() && DesktopInspectorPane::available(*m_window);
    m_toggle->setVisible(toggle);
    // The checked state and the tooltip follow the window's flag, which overwrites the state the
    // button's own click left.
    m_toggle->setChecked(m_window->showInspector());
    m_toggle->setToolTip(m_window->showInspector() ? L("收起运行详情") : L("显示运行详情"));
    m_toggle->setIcon(Symbols::icon(QStringLiteral("sidebar.right"), ink(&Ink::muted), 16));
    if (m_preview) {
        m_preview->setText(m_session.startingRequestID() ? L("正在开始对话…") : m_session.preview);
        m_preview->setFont(fonts::textRoleFont(TextRole::Kind::body));
        paint::setTextColor(m_preview, ink(&Ink::text, 0.84));
    }
    // Repaints the header divider, whose position depends on the header's height.
    update();
}

void DesktopChatPane::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), ink(&Ink::page));
    // Draws a one-pixel line at the header's bottom edge. The header is a direct child, so its
    // geometry is already in this widget's coordinates.
    painter.fillRect(QRectF(0, m_header->geometry().bottom(), width(), 1), ink(&Ink::border, 0.6));
}

namespace DesktopInspectorPane {
bool available(const DesktopWorkspace &window)
{
    // True exactly when the window's screens include an inspector factory.
    return bool(window.screens().inspector);
}

QWidget *make(DesktopWorkspace *window, const Conversation &session)
{
    const DesktopScreens::Pane &inspector = window->screens().inspector;
    if (!inspector)
        return nullptr;
    QWidget *pane = inspector(context(window, session));
    // The factory may return null, and only a pane that was made is named after the session.
    if (pane)
        pane->setObjectName(QStringLiteral("desktopInspectorPane-") + session.id);
    return pane;
}
} // namespace DesktopInspectorPane
