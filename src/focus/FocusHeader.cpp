/*
 * Builds the strip above the inbox list or board from two optional parts: a dismissible hint card
 * and a clickable line counting the scheduled tasks the host paused. FocusHeader throws away and
 * rebuilds its whole layout whenever the focus state, the hint-seen preference or the paused count
 * changes, and hides itself when neither part applies. The paused count comes from a
 * PausedAutomations object, which is recounted once at construction, again when a different host
 * becomes selected, and again when host information arrives. FocusWarnings is a separate column of
 * distinct host warning messages, whose labels are rebuilt only when that distinct list differs
 * from the one on screen.
 */
#include "focus/FocusHeader.h"

#include "focus/FocusSpring.h"

#include "platform/Defaults.h"
#include "text/Localization.h"
#include "ui-kit/Fonts.h"
#include "ui-kit/InkLabel.h"
#include "ui-kit/Paint.h"
#include "ui-kit/PlainLabel.h"
#include "ui-kit/Symbols.h"
#include "workspace/FocusState.h"
#include "workspace/Workspace.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// The hint's rounded card on the surface colour.
class FocusHintCard final : public KitWidget
{
public:
    using KitWidget::KitWidget;

protected:
    // Only the rounded background is painted here; the bulb, text and dismiss button are child
    // widgets drawn on top of it.
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(paint::rounded(rect(), 10), ink(&Ink::surface));
    }
};

class FocusPausedLine final : public QPushButton
{
public:
    // The drawn text is the accessible name, which already holds the count, so what is spoken and
    // what is painted never differ.
    FocusPausedLine(int count, QWidget *parent) : QPushButton(parent), m_count(count)
    {
        setObjectName(QStringLiteral("focusPausedAutomations"));
        setAccessibleName(L("定时任务：{0} 个已自动暂停", count));
        setFlat(true);
        setCursor(Qt::PointingHandCursor);
        setMinimumHeight(32);
    }
    QSize sizeHint() const override
    {
        const QFontMetrics metrics(fonts::styledFont(12.5));
        // Matches the paint layout: 12 px clock, 6 px gap, the text, then room for the gap and the
        // 10 px chevron plus slack; for text 100 px wide the hint is 138 by 32.
        return QSize(12 + 6 + metrics.horizontalAdvance(accessibleName()) + 6 + 10 + 4, 32);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor muted = ink(&Ink::muted);
        const qreal mid = height() / 2.0;
        // Each icon is centred on the vertical middle (mid minus half its size); the empty source
        // rect draws the whole pixmap.
        painter.drawPixmap(QRectF(0, mid - 6, 12, 12),
                           Symbols::pixmap(QStringLiteral("clock.badge.exclamationmark"), muted, 12),
                           QRectF());
        painter.setFont(fonts::styledFont(12.5));
        painter.setPen(muted);
        const int textWidth = QFontMetrics(painter.font()).horizontalAdvance(accessibleName());
        // The text box is 2 px wider than the measured advance so rounding cannot clip the last
        // glyph.
        painter.drawText(QRectF(18, 0, textWidth + 2, height()), Qt::AlignVCenter | Qt::AlignLeft,
                         accessibleName());
        painter.drawPixmap(QRectF(18 + textWidth + 8, mid - 5, 10, 10),
                           Symbols::pixmap(QStringLiteral("chevron.right"), muted, 10), QRectF());
        // A flat button shows no focus frame of its own, so the ring is drawn here, inset by 1 px
        // so the 1.5 px pen stays inside the widget.
        if (hasFocus()) {
            painter.setPen(QPen(ink(&Ink::accent), 1.5));
            painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 6, 6);
        }
    }

private:
    int m_count;
};
} // namespace

FocusHeader::FocusHeader(FocusEnvironment environment, bool board, QWidget *parent)
    : KitWidget(parent), m_env(std::move(environment)), m_board(board)
{
    setObjectName(QStringLiteral("focusHeader"));
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(6);
    // The lambda holds its own copy of the inbox handle and asks for the selected host at each
    // call, so every recount uses the host selected at that moment.
    m_paused = new PausedAutomations(
        [inbox = m_env.inbox]() -> std::optional<QString> {
            return inbox ? inbox->selectedHostId() : std::nullopt;
        },
        this);
    connect(m_paused, &PausedAutomations::pausedChanged, this, &FocusHeader::rebuild);
    // Defaults reports every key; only the hint key matters here, so dismissing the hint (which
    // sets that key) brings a rebuild without the card.
    connect(&Defaults::shared(), &Defaults::changed, this, [this](const QString &key) {
        if (key == focusheader::hintSeenKey)
            rebuild();
    });
    if (m_env.state()) {
        connect(m_env.state(), &FocusState::focusChanged, this, &FocusHeader::rebuild);
        // Counted when shown, and again when another host is selected or
        // the host's information (whether it has scheduled tasks) arrives.
        auto recount = [this] {
            m_paused->recount(m_env.pausedFetch ? m_env.pausedFetch() : PausedAutomations::Fetch());
        };
        Workspace *workspace = &m_env.inbox->workspace();
        connect(workspace, &Workspace::bookChanged, this, [this, recount] {
            const auto host = m_env.inbox ? m_env.inbox->selectedHostId() : std::nullopt;
            // bookChanged also fires when the selected host stays the same; comparing with the
            // host last counted skips a needless recount.
            if (host == m_countedHost)
                return;
            m_countedHost = host;
            recount();
        });
        connect(workspace, &Workspace::infoChanged, this, recount);
        // Seeded with the current host so the first bookChanged for that same host does not repeat
        // the count made just below.
        m_countedHost = m_env.inbox->selectedHostId();
    }
    // Counted once whether or not there is a state; a default Fetch is passed when the environment
    // gives no fetch function.
    m_paused->recount(m_env.pausedFetch ? m_env.pausedFetch() : PausedAutomations::Fetch());
    rebuild();
}

void FocusHeader::refresh()
{
    rebuild();
}

void FocusHeader::rebuild()
{
    // Every part is deleted, widget and layout item alike; the hint card and paused line are made
    // again below from current values.
    while (QLayoutItem *item = m_layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const std::optional<qint64> version = m_env.inbox ? m_env.inbox->inboxVersion() : std::nullopt;
    // No state, or a state with no inbox yet, gives an unknown manual flag rather than false.
    const std::optional<bool> manual =
        m_env.state() && m_env.state()->focus() ? m_env.state()->focus()->manual : std::nullopt;
    const bool seen = Defaults::shared().boolean(focusheader::hintSeenKey).value_or(false);
    if (focusheader::hintVisible(version, manual, seen)) {
        auto *card = new FocusHintCard(this);
        card->setObjectName(QStringLiteral("focusHint"));
        auto *row = new QHBoxLayout(card);
        row->setContentsMargins(12, 9, 12, 9);
        row->setSpacing(8);
        auto *bulb = new PlainLabel(card);
        bulb->setPixmap(Symbols::pixmap(QStringLiteral("lightbulb"), ink(&Ink::muted), 12));
        row->addWidget(bulb, 0, Qt::AlignTop);
        LabelOptions options;
        options.wraps = true;
        options.namedByText = true;
        QLabel *text = inkLabel(focusheader::hintText(version, m_board), fonts::styledFont(12.5), &Ink::muted,
                                card, options);
        text->setObjectName(QStringLiteral("focusHintText"));
        row->addWidget(text, 1);
        auto *dismiss = new QPushButton(L("知道了"), card);
        dismiss->setObjectName(QStringLiteral("focusHintDismiss"));
        dismiss->setAccessibleName(L("知道了"));
        dismiss->setFlat(true);
        dismiss->setCursor(Qt::PointingHandCursor);
        dismiss->setFont(fonts::styledFont(12.5, FontWeight::medium));
        paint::setTextColor(dismiss, ink(&Ink::text));
        // The key is set last: the Defaults change it raises leads to rebuild(), which deletes
        // this button and its card.
        connect(dismiss, &QPushButton::clicked, this, [this] {
            // The list or the board around the header closes the gap.
            FocusSpringCover::cover(parentWidget() ? parentWidget() : this, focusmotion::toggle);
            Defaults::shared().set(focusheader::hintSeenKey, true);
        });
        row->addWidget(dismiss, 0, Qt::AlignTop);
        m_layout->addWidget(card);
    }
    // The paused line needs both a nonzero count and a way to open the scheduled tasks; without
    // the callback the line is not shown at all.
    if (m_paused->paused() > 0 && m_env.openScheduledTasks) {
        auto *line = new FocusPausedLine(m_paused->paused(), this);
        connect(line, &QPushButton::clicked, this, [this] {
            if (m_env.openScheduledTasks)
                m_env.openScheduledTasks();
        });
        m_layout->addWidget(line, 0, Qt::AlignLeft);
    }
    // Hidden when neither the hint nor the paused line was added, so the header takes no space.
    setVisible(m_layout->count() > 0);
}

FocusWarnings::FocusWarnings(QWidget *parent) : KitWidget(parent)
{
    setObjectName(QStringLiteral("focusWarnings"));
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(10, 0, 10, 0);
    m_layout->setSpacing(0);
    hide();
}

void FocusWarnings::setWarnings(const QList<FocusInbox::Warning> &warnings)
{
    // Comparing the distinct messages with those shown avoids deleting and remaking identical
    // labels on every sync.
    const QStringList messages = focusheader::distinctWarnings(warnings);
    if (messages == m_shown)
        return;
    m_shown = messages;
    while (QLayoutItem *item = m_layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const QString &message : messages) {
        LabelOptions options;
        options.opacity = 0.85;
        options.wraps = true;
        options.namedByText = true;
        // A host text the tables know is shown in the user's language.
        QLabel *line =
            inkLabel(L(LocalizedText(message)), fonts::styledFont(11.5), &Ink::muted, this, options);
        line->setObjectName(QStringLiteral("focusWarning"));
        line->setContentsMargins(0, 8, 0, 0);
        m_layout->addWidget(line);
    }
    // An empty list hides the whole widget, including its side margins.
    setVisible(!messages.isEmpty());
}
