/*
 * Builds the two status widgets of a run: a failure card with retry and hand-off pill buttons and
 * a dismiss cross, and a compact outcome row that can expand a read-only tail of the job log. Both
 * widgets rebuild all their content in refresh(), which clears the layout with runview::clear and
 * creates every child again from the stored fields, so a state change means setting a field and
 * calling refresh. Callbacks are kept as std::function, and each click handler checks for an empty
 * function before calling it. The failure card paints its own rounded surface behind the layout.
 */
#include "runs/RunStatusViews.h"

#include "runs/core/RunOutcome.h"
#include "runs/detail/RunViewKit.h"
#include "text/Localization.h"
#include "ui-kit/InkLabel.h"
#include "ui-kit/PlainLabel.h"
#include "ui-kit/Symbols.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// A pill-shaped action: filled with the text colour when it is the
// recommended one, outlined otherwise; dimmed while disabled.
class FailureAction final : public QAbstractButton
{
public:
    // The accessible name repeats the visible text because the label is painted by hand rather
    // than held by a child label.
    FailureAction(const QString &text, const QString &symbol, bool primary, QWidget *parent)
        : QAbstractButton(parent), m_symbol(symbol), m_primary(primary)
    {
        setText(text);
        setAccessibleName(text);
        setFont(runview::role(TextRole::Kind::metadata, FontWeight::semibold));
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
    }
    bool primary() const { return m_primary; }
    // Width is the text advance plus 38 pixels for the left padding, icon, gap and right padding
    // that paintEvent uses; height is never below 28, e.g. a 16-pixel font gives max(28, 24) = 28.
    QSize sizeHint() const override
    {
        const QFontMetrics metrics(font());
        return {metrics.horizontalAdvance(text()) + 20 + 18, std::max(28, metrics.height() + 8)};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Disabled wins over pressed: a disabled button that is also down still draws at 0.45.
        painter.setOpacity(!isEnabled() ? 0.45 : isDown() ? 0.78 : 1.0);
        // The half-pixel inset puts the 1-pixel outline on pixel centres so its edges are not
        // clipped by the widget rectangle.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath capsule;
        // A corner radius of half the height makes both ends fully round.
        capsule.addRoundedRect(box, box.height() / 2, box.height() / 2);
        if (m_primary) {
            painter.fillPath(capsule, ink(&Ink::text));
        } else {
            painter.setPen(QPen(ink(&Ink::line), 1));
            painter.drawPath(capsule);
        }
        // The focus ring sits 1 pixel inside the capsule with its radius reduced by 1 so it stays
        // concentric with the outline.
        if (hasFocus()) {
            painter.setPen(QPen(ink(&Ink::accent), 1.5));
            painter.drawRoundedRect(box.adjusted(1, 1, -1, -1), box.height() / 2 - 1, box.height() / 2 - 1);
        }
        // On a primary button the fill is the text colour, so the icon and label switch to the
        // onSend colour to stay readable.
        const QColor fg =
            m_primary ? Look::shared().color(Look::shared().ink().onSend()) : ink(&Ink::text);
        const QPixmap icon = Symbols::pixmap(m_symbol, fg, 12);
        const int x = 10;
        // The 12-pixel icon is centred vertically, e.g. a 28-pixel-high button puts it at y = 8.
        painter.drawPixmap(QPointF(x, (height() - 12) / 2.0), icon);
        painter.setPen(fg);
        painter.setFont(font());
        // The label starts 16 pixels after the icon's left edge and keeps 8 pixels free on the
        // right.
        painter.drawText(QRectF(x + 16, 0, width() - x - 16 - 8, height()), Qt::AlignVCenter | Qt::AlignLeft,
                         text());
    }

private:
    QString m_symbol;
    bool m_primary;
};

// Makes a fixed square cross button of `side` pixels with a `glyph`-sized icon; the action is
// copied into the lambda and run only when non-empty, and `parent` as the connection context ends
// the connection when the parent is destroyed.
QToolButton *dismissButton(QWidget *parent, int side, int glyph, std::function<void()> action,
                           const QString &name)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(name);
    button->setAutoRaise(true);
    button->setIcon(Symbols::icon(QStringLiteral("xmark"), ink(&Ink::muted), glyph));
    button->setIconSize(QSize(glyph, glyph));
    button->setFixedSize(side, side);
    button->setAccessibleName(L("关闭提示"));
    setPlainToolTip(button, L("关闭提示"));
    QObject::connect(button, &QToolButton::clicked, parent, [action] {
        if (action)
            action();
    });
    return button;
}
} // namespace

RunFailureCard::RunFailureCard(RunFailure failure, std::optional<QString> duration, bool canRetry,
                               std::function<void()> onRetry, std::function<void()> onHandoff,
                               std::function<void()> onDismiss, QWidget *parent)
    : KitWidget(parent), m_failure(std::move(failure)), m_duration(std::move(duration)), m_canRetry(canRetry),
      m_onRetry(std::move(onRetry)), m_onHandoff(std::move(onHandoff)), m_onDismiss(std::move(onDismiss)),
      m_layout(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("runFailure"));
    m_layout->setContentsMargins(12, 12, 12, 12);
    m_layout->setSpacing(8);
    // Content is built right away, so the card is complete as soon as it is constructed.
    refresh();
}

void RunFailureCard::refresh()
{
    // Every child from a previous build is removed first; without this, each refresh would stack a
    // second copy of the rows.
    runview::clear(m_layout);
    setAccessibleName(m_failure.title);
    auto *top = new QHBoxLayout;
    top->setSpacing(10);
    auto *badge = new runview::Panel(&Ink::dangerSoft, 11, std::nullopt, this);
    badge->setFixedSize(22, 22);
    auto *mark = runview::symbol(QStringLiteral("exclamationmark"), &Ink::danger, 11, badge);
    // Offset 5 centres the 11-pixel mark in the 22-pixel badge, since (22 - 11) / 2 rounds down to
    // 5.
    mark->move(5, 5);
    top->addWidget(badge, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(3);
    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(6);
    auto *title = inkLabel(m_failure.title, runview::role(TextRole::Kind::preview, FontWeight::semibold),
                           &Ink::text, this);
    title->setObjectName(QStringLiteral("runFailureTitle"));
    title->setWordWrap(true);
    titleRow->addWidget(title, 1);
    // The duration label appears only when a duration was given, aligned to the title's baseline.
    if (m_duration) {
        QFont digits = runview::role(TextRole::Kind::metadata);
        auto *duration = inkLabel(*m_duration, digits, &Ink::muted, this);
        duration->setObjectName(QStringLiteral("runFailureDuration"));
        titleRow->addWidget(duration, 0, Qt::AlignBaseline);
    }
    texts->addLayout(titleRow);
    auto *guidance = inkLabel(m_failure.guidance, runview::role(TextRole::Kind::metadata), &Ink::muted, this);
    guidance->setObjectName(QStringLiteral("runFailureGuidance"));
    guidance->setWordWrap(true);
    guidance->setTextInteractionFlags(Qt::TextSelectableByMouse);
    texts->addWidget(guidance);
    top->addLayout(texts, 1);
    top->addSpacing(4);
    top->addWidget(dismissButton(this, 24, 10, m_onDismiss, QStringLiteral("runFailureDismiss")), 0,
                   Qt::AlignTop);
    m_layout->addLayout(top);

    auto *actions = new QHBoxLayout;
    // The left margin of 32 is the badge width 22 plus the row spacing 10, so the buttons line up
    // under the title text.
    actions->setContentsMargins(32, 0, 0, 0);
    actions->setSpacing(6);
    // The retry pill is filled only when the failure recommends retry; if it recommends neither
    // remedy, both pills are outlined.
    auto *retry = new FailureAction(L("重试"), QStringLiteral("arrow.clockwise"),
                                    m_failure.primary == RunFailure::Remedy::retry, this);
    retry->setObjectName(QStringLiteral("runFailureRetry"));
    // Only retry depends on canRetry; the hand-off pill is always enabled.
    retry->setEnabled(m_canRetry);
    connect(retry, &QAbstractButton::clicked, this, [this] {
        if (m_onRetry)
            m_onRetry();
    });
    auto *handoff = new FailureAction(L("接力到其他 CLI"), QStringLiteral("arrow.triangle.swap"),
                                      m_failure.primary == RunFailure::Remedy::handoff, this);
    handoff->setObjectName(QStringLiteral("runFailureHandoff"));
    connect(handoff, &QAbstractButton::clicked, this, [this] {
        if (m_onHandoff)
            m_onHandoff();
    });
    actions->addWidget(retry);
    actions->addWidget(handoff);
    actions->addStretch(1);
    m_layout->addLayout(actions);
    // Repaints so the surface is redrawn after the children change.
    update();
}

void RunFailureCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // The surface is a filled rounded rectangle of radius 14 with no border.
    path.addRoundedRect(QRectF(rect()), 14, 14);
    painter.fillPath(path, ink(&Ink::surface));
}

RunOutcomeRow::RunOutcomeRow(Job job, std::optional<QString> duration, std::function<void()> onDismiss,
                             QWidget *parent)
    : KitWidget(parent), m_job(std::move(job)), m_duration(std::move(duration)),
      m_onDismiss(std::move(onDismiss)), m_layout(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("runOutcome"));
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(6);
    // Same build-on-construction as the failure card; the log starts collapsed because m_logShown
    // defaults to false.
    refresh();
}

void RunOutcomeRow::setLogShown(bool shown)
{
    // Returns early when nothing changes or there is no log, so an empty log can never be expanded
    // and no needless rebuild happens.
    if (m_logShown == shown || m_job.log.isEmpty())
        return;
    m_logShown = shown;
    refresh();
}

void RunOutcomeRow::refresh()
{
    runview::clear(m_layout);
    // The outcome supplies the header symbol and its colour role.
    const auto outcome = runoutcome::outcome(m_job);
    auto *header = new QHBoxLayout;
    header->setSpacing(6);
    header->addWidget(runview::symbol(outcome.symbol, Ink::field(outcome.color), 12, this));
    QFont digits = runview::role(TextRole::Kind::metadata);
    auto *title = inkLabel(runoutcome::headline(m_job, m_duration), digits, &Ink::muted, this);
    title->setObjectName(QStringLiteral("runOutcomeTitle"));
    header->addWidget(title);
    header->addStretch(1);
    // The row's accessible name follows the headline, so it updates on every rebuild.
    setAccessibleName(title->text());
    // The log toggle exists only for a non-empty log, and its wording follows the current shown
    // state.
    if (!m_job.log.isEmpty()) {
        auto *toggle = new QPushButton(m_logShown ? L("收起日志") : L("运行日志"), this);
        toggle->setObjectName(QStringLiteral("runOutcomeLog"));
        toggle->setAccessibleName(toggle->text());
        toggle->setFlat(true);
        toggle->setCursor(Qt::PointingHandCursor);
        toggle->setFont(runview::role(TextRole::Kind::metadata));
        runview::setColor(toggle, &Ink::muted);
        connect(toggle, &QPushButton::clicked, this, [this] { setLogShown(!m_logShown); });
        header->addWidget(toggle);
    }
    // A dismiss cross is added only when a dismiss callback was given.
    if (m_onDismiss)
        header->addWidget(dismissButton(this, 22, 10, m_onDismiss, QStringLiteral("runOutcomeDismiss")));
    m_layout->addLayout(header);

    if (m_logShown) {
        auto *panel = new runview::Panel(&Ink::codeBackground, 9, std::nullopt, this);
        auto *inner = new QVBoxLayout(panel);
        inner->setContentsMargins(10, 10, 10, 10);
        auto *log = new QPlainTextEdit(panel);
        log->setObjectName(QStringLiteral("runOutcomeLogText"));
        log->setAccessibleName(L("运行日志"));
        log->setReadOnly(true);
        log->setFrameShape(QFrame::NoFrame);
        // Only the tail chosen by runoutcome::logTail is shown, not the whole log.
        log->setPlainText(runoutcome::logTail(m_job.log));
        log->setFont(runview::sized(11, FontWeight::regular, FontDesign::monospaced));
        QPalette palette = log->palette();
        palette.setColor(QPalette::Base, ink(&Ink::codeBackground));
        palette.setColor(QPalette::Text, ink(&Ink::muted));
        log->setPalette(palette);
        // The editor is capped at 180 and the panel at 200, which is 180 plus the 10-pixel top and
        // bottom margins.
        log->setMaximumHeight(180);
        inner->addWidget(log);
        panel->setMaximumHeight(200);
        m_layout->addWidget(panel);
    }
}
