/*
 * Lays out the project and title, a rounds menu, a focus switch and a text size menu in one row,
 * and paints a paper background with a faint bottom rule. setState keeps new content only when it
 * differs and rebuilds the rounds menu only when the rounds changed; refresh then restyles every
 * part from the state and the current look. Round and focus choices go out through the Actions
 * callbacks, while text size and scale are written directly to Defaults. The title is elided to
 * its width on every refresh and resize.
 */
#include "conversation/ConversationReadingToolbar.h"

#include "conversation/core/ConversationBottomBarRules.h"
#include "platform/Defaults.h"
#include "platform/Haptics.h"
#include "text/Localization.h"
#include "ui-kit/Fonts.h"
#include "ui-kit/Paint.h"
#include "ui-kit/PlainLabel.h"
#include "ui-kit/PopupMenus.h"
#include "ui-kit/Surfaces.h"
#include "ui-kit/Symbols.h"
#include "workspace/PreferenceEdits.h"

#include <QActionGroup>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QResizeEvent>
#include <QToolButton>

namespace {
// The stored reading scale, a number separate from the named size step in readingsize::storageKey.
const QString readingScaleKey = QStringLiteral("reading.fontScale");

// Shared setup for the toolbar buttons. The template parameter lets the rounds and size buttons be
// MenuButtons. Tab focus only, so clicking a button does not take keyboard focus.
template <class Button = QToolButton>
Button *toolButton(const QString &identifier, const QString &accessible, QWidget *parent)
{
    auto *button = new Button(parent);
    button->setObjectName(identifier);
    button->setAccessibleName(accessible);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setFocusPolicy(Qt::TabFocus);
    return button;
}
} // namespace

ConversationReadingToolbar::ConversationReadingToolbar(Actions actions, QWidget *parent)
    : KitWidget(parent), m_actions(std::move(actions))
{
    setObjectName(QStringLiteral("readingToolbar"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(24, 11, 24, 12);
    row->setSpacing(12);

    m_titles = new QWidget(this);
    m_titles->setObjectName(QStringLiteral("readingTitle"));
    m_titles->setContextMenuPolicy(Qt::CustomContextMenu);
    auto *titles = new QHBoxLayout(m_titles);
    titles->setContentsMargins(0, 0, 0, 0);
    titles->setSpacing(6);
    m_project = new PlainLabel(m_titles);
    m_project->setObjectName(QStringLiteral("readingProject"));
    m_slash = new PlainLabel(QStringLiteral("/"), m_titles);
    m_title = new PlainLabel(m_titles);
    m_title->setObjectName(QStringLiteral("readingConversationTitle"));
    m_title->setMinimumWidth(40);
    // The Ignored horizontal policy lets the title shrink below its text width. refresh and
    // resizeEvent elide the text to fit, keeping at least 40 pixels.
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    titles->addWidget(m_project);
    titles->addWidget(m_slash);
    titles->addWidget(m_title, 1);
    // The toolbar's own, so it goes with the conversation screen; its item
    // copies what the toolbar shows when it is picked.
    connect(m_titles, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        auto *menu = new QMenu(this);
        // Deleted on close, so each right-click builds a fresh menu and old menus do not pile up
        // as children.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->setObjectName(QStringLiteral("readingTitleMenu"));
        QAction *copy = menu->addAction(L("复制工作目录"));
        copy->setObjectName(QStringLiteral("copyWorkingFolder"));
        connect(copy, &QAction::triggered, this, &ConversationReadingToolbar::copyWorkingFolder);
        menu->popup(m_titles->mapToGlobal(at));
    });
    row->addWidget(m_titles, 1);
    row->addSpacing(12);

    // Created without an accessible name. refresh sets one from the round count.
    m_rounds = toolButton<popupmenus::MenuButton>(QStringLiteral("readingRounds"), QString(), this);
    m_rounds->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_roundsMenu = new QMenu(m_rounds);
    m_roundsMenu->setObjectName(QStringLiteral("readingRoundsMenu"));
    popupmenus::attach(m_rounds, m_roundsMenu);
    row->addWidget(m_rounds);

    m_focus = toolButton(QStringLiteral("readingFocus"), L("专注"), this);
    m_focus->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    connect(m_focus, &QToolButton::clicked, this, [this] {
        if (m_actions.toggleFocus)
            m_actions.toggleFocus();
        // The haptic plays even when no toggleFocus callback is set.
        Haptics::play(HapticKind::selection);
    });
    row->addWidget(m_focus);

    m_size = toolButton<popupmenus::MenuButton>(QStringLiteral("readingTextSize"), L("阅读字号"), this);
    m_sizeMenu = new QMenu(m_size);
    m_sizeMenu->setObjectName(QStringLiteral("readingTextSizeMenu"));
    popupmenus::attach(m_size, m_sizeMenu);
    // Built as it opens, so its checks follow changes made elsewhere.
    connect(m_sizeMenu, &QMenu::aboutToShow, this, &ConversationReadingToolbar::rebuildSizes);
    row->addWidget(m_size);
    // Both menus and the styling are built once here, so the buttons have content before the first
    // setState.
    rebuildSizes();
    refresh();
}

void ConversationReadingToolbar::setState(State state)
{
    // An equal state does nothing, so repeated redraws from the header do no work.
    if (state == m_state)
        return;
    // Compared before the move, while m_state still holds the old rounds.
    const bool roundsChanged = state.rounds != m_state.rounds;
    m_state = std::move(state);
    if (roundsChanged)
        rebuildRounds();
    refresh();
}

void ConversationReadingToolbar::copyWorkingFolder() const
{
    copyToClipboard(m_state.copyText, false);
}

void ConversationReadingToolbar::rebuildRounds()
{
    m_roundsMenu->clear();
    for (const Round &round : m_state.rounds) {
        // The menu item text comes from the round's number and title. The id is copied into the
        // lambda, which outlives the loop.
        QAction *action = m_roundsMenu->addAction(bottombar::roundItemTitle(round.number, round.title));
        action->setObjectName(QStringLiteral("readingRound-") + round.id);
        const QString id = round.id;
        connect(action, &QAction::triggered, this, [this, id] {
            if (m_actions.chooseRound)
                m_actions.chooseRound(id);
        });
    }
}

void ConversationReadingToolbar::rebuildSizes()
{
    m_sizeMenu->clear();
    m_sizeMenu->addSection(L("字号"));
    auto *group = new QActionGroup(m_sizeMenu);
    // The stored size is read at build time and checked, so a change made elsewhere shows the next
    // time the menu opens.
    const ReadingSize current = readingsize::stored();
    for (ReadingSize step : readingsize::allCases) {
        QAction *action = m_sizeMenu->addAction(readingsize::title(step));
        action->setObjectName(QStringLiteral("readingSize-") + readingsize::rawValue(step));
        action->setCheckable(true);
        action->setChecked(step == current);
        group->addAction(action);
        // Writes the chosen step's raw value to Defaults and then reports the change through
        // PreferenceEdits under the same key.
        connect(action, &QAction::triggered, this, [this, step] {
            const QString raw = readingsize::rawValue(step);
            Defaults::shared().set(readingsize::storageKey, raw);
            PreferenceEdits::changed(readingsize::storageKey, raw);
        });
    }
    m_sizeMenu->addSeparator();
    QAction *larger = m_sizeMenu->addAction(L("放大文字"));
    larger->setObjectName(QStringLiteral("readingTextLarger"));
    connect(larger, &QAction::triggered, this,
            [this] { storeScale(bottombar::largerScale(Defaults::shared().number(readingScaleKey))); });
    QAction *smaller = m_sizeMenu->addAction(L("缩小文字"));
    smaller->setObjectName(QStringLiteral("readingTextSmaller"));
    connect(smaller, &QAction::triggered, this,
            [this] { storeScale(bottombar::smallerScale(Defaults::shared().number(readingScaleKey))); });
    QAction *reset = m_sizeMenu->addAction(L("默认字号"));
    reset->setObjectName(QStringLiteral("readingTextDefault"));
    // Resets both preferences: the named size goes back to standard and the scale to the default.
    connect(reset, &QAction::triggered, this, [this] {
        const QString raw = readingsize::rawValue(ReadingSize::standard);
        Defaults::shared().set(readingsize::storageKey, raw);
        PreferenceEdits::changed(readingsize::storageKey, raw);
        storeScale(bottombar::defaultScale);
    });
}

void ConversationReadingToolbar::storeScale(double scale)
{
    Defaults::shared().set(readingScaleKey, scale);
}

void ConversationReadingToolbar::refresh()
{
    const QFont small = fonts::styledFont(13, FontWeight::regular);
    m_project->setText(m_state.project);
    m_project->setFont(small);
    paint::setTextColor(m_project, color(&Ink::muted));
    m_slash->setFont(small);
    QColor slash = color(&Ink::muted);
    // The slash is drawn at 45% of the muted ink's alpha, so it is lighter than the project name.
    slash.setAlphaF(slash.alphaF() * 0.45);
    paint::setTextColor(m_slash, slash);
    m_title->setFont(fonts::styledFont(13, FontWeight::medium));
    paint::setTextColor(m_title, color(&Ink::text));
    const QFontMetrics metrics(m_title->font());
    // Elides to the title's current width, or 40 pixels if the title is narrower, so a title not
    // yet laid out still shows its start.
    m_title->setText(metrics.elidedText(m_state.title, Qt::ElideRight, std::max(m_title->width(), 40)));
    setPlainToolTip(m_title, m_state.title);
    m_titles->setAccessibleName(m_state.project + QStringLiteral(" / ") + m_state.title);

    const QFont caption = fonts::styledFont(TextStyle::caption);
    const QColor muted = color(&Ink::muted);
    for (QToolButton *button : {m_rounds, m_focus, m_size}) {
        button->setFont(caption);
        QPalette palette = button->palette();
        // Only the focus button takes the accent colour, and only while focus mode is on. Every
        // other button stays muted.
        palette.setColor(QPalette::ButtonText,
                         button == m_focus && m_state.focusMode ? color(&Ink::accent) : muted);
        button->setPalette(palette);
    }
    const int count = int(m_state.rounds.size());
    m_rounds->setText(QString::number(count));
    m_rounds->setIcon(Symbols::icon(QStringLiteral("list.bullet"), muted, 11));
    // Disabled when there are no rounds, so an empty menu cannot be opened.
    m_rounds->setEnabled(count > 0);
    m_rounds->setAccessibleName(bottombar::roundsAccessibilityLabel(count));
    setPlainToolTip(m_rounds, L("对话轮次"));
    m_focus->setText(L("专注"));
    m_focus->setIcon(Symbols::icon(m_state.focusMode ? QStringLiteral("scope") : QStringLiteral("viewfinder"),
                                   m_state.focusMode ? color(&Ink::accent) : muted, 13));
    m_focus->setCheckable(true);
    // The check mark mirrors the state. A click only calls toggleFocus, and the mark follows the
    // next setState.
    m_focus->setChecked(m_state.focusMode);
    m_size->setIcon(Symbols::icon(QStringLiteral("textformat.size"), muted, 14));
    setPlainToolTip(m_size, L("阅读字号"));
    update();
}

void ConversationReadingToolbar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), color(&Ink::paper));
    QColor rule = color(&Ink::border);
    // The bottom rule is the border ink at 65% of its alpha, one pixel high along the bottom edge.
    rule.setAlphaF(rule.alphaF() * 0.65);
    painter.fillRect(QRectF(0, height() - 1, width(), 1), rule);
}

void ConversationReadingToolbar::resizeEvent(QResizeEvent *event)
{
    KitWidget::resizeEvent(event);
    const QFontMetrics metrics(m_title->font());
    // Elides again on each toolbar resize, so the title follows the space the row gives it.
    m_title->setText(metrics.elidedText(m_state.title, Qt::ElideRight, std::max(m_title->width(), 40)));
}
