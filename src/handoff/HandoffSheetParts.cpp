/*
 * Builds the sheet's smaller widgets: the run-failure card, the candidate rows, the list that owns
 * them, and section headings. HandoffCandidateList rebuilds its rows only when the candidate list
 * changes. It then passes selection, source, problem and lock state to each row by account id.
 * Each row restyles from that state and from the status computed by the candidaterow helpers, and
 * reports a click with its account id. Private helpers paint a palette-coloured symbol, the
 * failure mark and a capsule behind text.
 */
#include "handoff/HandoffSheetParts.h"

#include "handoff/core/HandoffSheetRules.h"
#include "text/Localization.h"
#include "ui-kit/Fonts.h"
#include "ui-kit/Paint.h"
#include "ui-kit/PlainLabel.h"
#include "ui-kit/Symbols.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace {
// Creates a plain-text label with wrapping off unless asked for.
QLabel *partsLabel(QWidget *parent, const QString &name, bool wraps = false)
{
    auto *label = new PlainLabel(parent);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(wraps);
    return label;
}

// A symbol drawn at a fixed size in a palette colour.
class PartsSymbol final : public QWidget
{
public:
    // The widget is a fixed square whose side is also the symbol's pixel size.
    PartsSymbol(int side, QWidget *parent) : QWidget(parent), m_side(side) { setFixedSize(side, side); }
    // The colour is kept as a palette member and resolved at paint time, so a palette change takes
    // effect on the next repaint.
    void set(const QString &symbol, InkColor Ink::*color)
    {
        m_symbol = symbol;
        m_color = color;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.drawPixmap(
            0, 0, Symbols::pixmap(m_symbol, Look::shared().color(m_color), m_side, devicePixelRatioF()));
    }

private:
    int m_side;
    // Until set() is called, the symbol is a muted empty circle.
    QString m_symbol = QStringLiteral("circle");
    InkColor Ink::*m_color = &Ink::muted;
};

// The failure card's mark: an exclamation on a soft danger circle.
class FailureMark final : public QWidget
{
public:
    explicit FailureMark(QWidget *parent) : QWidget(parent) { setFixedSize(22, 22); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const Look &look = Look::shared();
        painter.setPen(Qt::NoPen);
        painter.setBrush(look.color(&Ink::dangerSoft));
        painter.drawEllipse(rect());
        // The 12-px symbol at offset 5 is centred in the 22-px circle: (22 - 12) / 2.
        painter.drawPixmap(5, 5,
                           Symbols::pixmap(QStringLiteral("exclamationmark"), look.color(&Ink::danger), 12,
                                           devicePixelRatioF()));
    }
};

// A text on a capsule.
class PartsCapsule final : public PlainLabel
{
public:
    // The fill is a palette member drawn at the given opacity behind centred text with small side
    // margins.
    PartsCapsule(QWidget *parent, InkColor Ink::*fill, double opacity)
        : PlainLabel(parent), m_fill(fill), m_opacity(opacity)
    {
        setTextFormat(Qt::PlainText);
        setContentsMargins(6, 2, 6, 2);
        setAlignment(Qt::AlignCenter);
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        {
            QPainter painter(this);
            painter.setRenderHint(QPainter::Antialiasing);
            // A radius of half the height gives fully round ends at any width.
            paint::fill(painter, QRectF(rect()), height() / 2.0, ink(m_fill, m_opacity));
        }
        // The painter's scope has closed, so the label's own painting draws the text over the
        // capsule.
        QLabel::paintEvent(event);
    }

private:
    InkColor Ink::*m_fill;
    double m_opacity;
};
} // namespace

HandoffRunFailureCard::HandoffRunFailureCard(QWidget *parent)
    : KitWidget(parent), m_title(partsLabel(this, QStringLiteral("handoffFailureTitle"), true)),
      m_guidance(partsLabel(this, QStringLiteral("handoffFailureGuidance"), true)),
      m_untouched(partsLabel(this, QStringLiteral("handoffFailureUntouched"), true))
{
    setObjectName(QStringLiteral("handoffFailure"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(10);
    row->addWidget(new FailureMark(this), 0, Qt::AlignTop);
    auto *column = new QVBoxLayout;
    column->setSpacing(4);
    column->addWidget(m_title);
    // Only the guidance text can be selected, so it can be copied.
    m_guidance->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(m_guidance);
    column->addWidget(m_untouched);
    row->addLayout(column, 1);
    refresh();
}

void HandoffRunFailureCard::setFailure(const RunFailure &failure)
{
    m_title->setText(failure.title);
    m_guidance->setText(failure.guidance);
    // refresh() rebuilds the accessible name, so it picks up the new title and guidance.
    refresh();
}

QString HandoffRunFailureCard::title() const
{
    return m_title->text();
}

QString HandoffRunFailureCard::guidance() const
{
    return m_guidance->text();
}

void HandoffRunFailureCard::refresh()
{
    m_title->setFont(fonts::styledFont(TextStyle::subheadline, FontWeight::semibold));
    paint::setTextColor(m_title, color(&Ink::text));
    m_guidance->setFont(fonts::styledFont(TextStyle::caption));
    paint::setTextColor(m_guidance, color(&Ink::muted));
    m_untouched->setText(L("原对话没有变化，可以选择其他 CLI 继续。"));
    m_untouched->setFont(fonts::styledFont(TextStyle::caption));
    paint::setTextColor(m_untouched, color(&Ink::muted));
    setAccessibleName(m_title->text() + u'\n' + m_guidance->text() + u'\n' + m_untouched->text());
    update();
}

void HandoffRunFailureCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paint::fill(painter, QRectF(rect()), 12, color(&Ink::surface));
    // The card has a neutral surface with a danger-coloured edge at 35%.
    paint::strokeInside(painter, QRectF(rect()), 12, ink(&Ink::danger, 0.35));
}

// A row is a button whose child labels are laid out in two lines: the name, engine chip and
// current tag, then status and usage.
HandoffCandidateRow::HandoffCandidateRow(HandoffCandidateAccount candidate, std::function<void()> onSelect,
                                     QWidget *parent)
    : QAbstractButton(parent), m_candidate(std::move(candidate)), m_mark(new PartsSymbol(16, this)),
      m_label(partsLabel(this, QStringLiteral("handoffCandidateLabel"))),
      m_engine(new PartsCapsule(this, &Ink::surface, 1.0)),
      m_current(partsLabel(this, QStringLiteral("handoffCandidateCurrent"))),
      m_status(partsLabel(this, QStringLiteral("handoffCandidateStatus"))),
      m_usage(partsLabel(this, QStringLiteral("handoffCandidateUsage")))
{
    // Each row's object name carries its account id, so rows stay distinct.
    setObjectName(QStringLiteral("handoffCandidate-") + m_candidate.accountId);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setCheckable(false);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_engine->setObjectName(QStringLiteral("handoffCandidateEngine"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(10, 10, 10, 10);
    row->setSpacing(10);
    row->addWidget(m_mark, 0, Qt::AlignVCenter);
    auto *column = new QVBoxLayout;
    column->setSpacing(3);
    auto *title = new QHBoxLayout;
    title->setSpacing(6);
    title->addWidget(m_label);
    title->addWidget(m_engine);
    title->addWidget(m_current);
    title->addStretch(1);
    column->addLayout(title);
    auto *status = new QHBoxLayout;
    status->setSpacing(8);
    status->addWidget(m_status);
    status->addWidget(m_usage);
    status->addStretch(1);
    column->addLayout(status);
    row->addLayout(column, 1);
    // The children ignore the mouse, so every click inside the row reaches the button and emits
    // clicked.
    for (QWidget *child : {m_mark, static_cast<QWidget *>(m_label), static_cast<QWidget *>(m_engine),
                           static_cast<QWidget *>(m_current), static_cast<QWidget *>(m_status),
                           static_cast<QWidget *>(m_usage)})
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The callback is moved into the lambda, and an empty one is ignored.
    connect(this, &QAbstractButton::clicked, this, [onSelect = std::move(onSelect)] {
        if (onSelect)
            onSelect();
    });
    connect(&Look::shared(), &Look::changed, this, &HandoffCandidateRow::restyle);
    // A signed-out row is disabled and dimmed to half opacity. The effect is set only here, so it
    // lasts for the row's life.
    setEnabled(m_candidate.signedIn);
    if (!m_candidate.signedIn) {
        auto *dim = new QGraphicsOpacityEffect(this);
        dim->setOpacity(0.5);
        setGraphicsEffect(dim);
    }
    restyle();
}

void HandoffCandidateRow::setState(bool selected, bool isSource, const std::optional<QString> &problem,
                                 bool locked)
{
    // Nothing is restyled when all four values are unchanged, which avoids layout work each time
    // apply() runs.
    if (selected == m_selected && isSource == m_isSource && problem == m_problem && locked == m_locked)
        return;
    m_selected = selected;
    m_isSource = isSource;
    m_problem = problem;
    m_locked = locked;
    // A row stays clickable only if its account is signed in and no submission holds the lock.
    setEnabled(m_candidate.signedIn && !locked);
    restyle();
}

QString HandoffCandidateRow::statusText() const
{
    return m_status->text();
}

QSize HandoffCandidateRow::sizeHint() const
{
    // The height comes from the layout, so a row grows when the status line appears. The width
    // stays the button's default.
    return QSize(QAbstractButton::sizeHint().width(), layout()->sizeHint().height());
}

void HandoffCandidateRow::changeEvent(QEvent *event)
{
    QAbstractButton::changeEvent(event);
    // Restyling re-fetches the translated texts after a language change.
    if (event->type() == QEvent::LanguageChange)
        restyle();
}

void HandoffCandidateRow::restyle()
{
    const Look &look = Look::shared();
    // A selected row shows an accent check; any other row shows a muted circle.
    static_cast<PartsSymbol *>(m_mark)->set(m_selected ? QStringLiteral("checkmark.circle.fill")
                                                       : QStringLiteral("circle"),
                                            m_selected ? &Ink::accent : &Ink::muted);
    m_label->setText(m_candidate.label);
    m_label->setFont(fonts::styledFont(TextStyle::subheadline, FontWeight::semibold));
    paint::setTextColor(m_label, look.color(&Ink::text));
    const std::optional<QString> chip = candidaterow::engineChip(m_candidate);
    m_engine->setVisible(chip.has_value());
    m_engine->setText(chip.value_or(QString()));
    m_engine->setFont(fonts::styledFont(10, FontWeight::medium));
    paint::setTextColor(m_engine, look.color(&Ink::muted));
    m_current->setVisible(m_isSource);
    m_current->setText(L("当前"));
    m_current->setFont(fonts::styledFont(10));
    paint::setTextColor(m_current, look.color(&Ink::muted));
    const CandidateStatus status = candidaterow::status(m_candidate, m_problem);
    // A problem replaces the badge and is shown in the danger colour. Otherwise the badge, if any,
    // uses accent and semibold when emphasised.
    if (status.problem) {
        m_status->setText(*status.problem);
        m_status->setFont(fonts::styledFont(11, FontWeight::semibold));
        paint::setTextColor(m_status, look.color(&Ink::danger));
    } else {
        m_status->setText(status.badge.value_or(QString()));
        m_status->setFont(
            fonts::styledFont(11, status.badgeEmphasised ? FontWeight::semibold : FontWeight::regular));
        paint::setTextColor(m_status, look.color(status.badgeEmphasised ? &Ink::accent : &Ink::muted));
    }
    // An empty status is hidden so it takes no space in the second line.
    m_status->setVisible(!m_status->text().isEmpty());
    // Usage entries are joined with three spaces for display but listed separately in the
    // accessible description.
    m_usage->setText(status.usage.join(QStringLiteral("   ")));
    m_usage->setVisible(!status.usage.isEmpty());
    m_usage->setFont(fonts::styledFont(11, FontWeight::regular, FontDesign::monospaced));
    paint::setTextColor(m_usage, look.color(&Ink::muted));
    setAccessibleName(m_candidate.label);
    // The description is joined with commas. For example, a selected row with a badge and two
    // usage entries reads as the selected word, the badge, then both entries.
    QStringList description;
    if (m_selected)
        description.append(L("已选择"));
    if (!m_status->text().isEmpty())
        description.append(m_status->text());
    description.append(status.usage);
    setAccessibleDescription(description.join(QStringLiteral(", ")));
    // Text changes alter the size hint, so the layout is told to recompute it.
    updateGeometry();
    update();
}

void HandoffCandidateRow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area(rect());
    // A selected row has a 10% accent fill and a full accent edge. Others have a 55% surface fill
    // and a 60% border edge.
    paint::fill(painter, area, 10, m_selected ? ink(&Ink::accent, 0.1) : ink(&Ink::surface, 0.55));
    paint::strokeInside(painter, area, 10, m_selected ? ink(&Ink::accent) : ink(&Ink::border, 0.6));
    // The focus ring is drawn 1 px inside the edge with a 9-px radius, so it does not cover the
    // outer stroke.
    if (hasFocus())
        paint::strokeInside(painter, area.adjusted(1, 1, -1, -1), 9, ink(&Ink::accent, 0.6));
}

HandoffCandidateList::HandoffCandidateList(std::function<void(const QString &)> onSelect, QWidget *parent)
    : QWidget(parent), m_onSelect(std::move(onSelect)), m_layout(new QVBoxLayout(this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(8);
}

void HandoffCandidateList::setCandidates(const QList<HandoffCandidateAccount> &candidates)
{
    // The rows are rebuilt only when the candidates differ or the row count no longer matches. An
    // equal list keeps the rows and their focus.
    if (candidates == m_candidates && m_rows.size() == candidates.size())
        return;
    m_candidates = candidates;
    // Old rows are hidden and removed at once, but deleteLater waits for the event loop, so a row
    // can be replaced from within its own click.
    for (HandoffCandidateRow *row : std::as_const(m_rows)) {
        row->hide();
        m_layout->removeWidget(row);
        row->deleteLater();
    }
    m_rows.clear();
    for (const HandoffCandidateAccount &candidate : candidates) {
        const QString id = candidate.accountId;
        // Each row captures its id by value and reports it through the list's callback, which is
        // ignored when empty.
        auto *row = new HandoffCandidateRow(
            candidate,
            [this, id] {
                if (m_onSelect)
                    m_onSelect(id);
            },
            this);
        m_layout->addWidget(row);
        m_rows.append(row);
    }
}

void HandoffCandidateList::setStates(const QString &selected, const std::optional<QString> &source,
                                   const QHash<QString, QString> &problems, bool locked)
{
    for (HandoffCandidateRow *row : std::as_const(m_rows)) {
        const QString &id = row->candidate().accountId;
        const auto problem = problems.constFind(id);
        // A row is the source only when a source id is given and equals its own. Its problem is
        // the message stored under its id, or none.
        row->setState(id == selected, source && *source == id,
                      problem == problems.constEnd() ? std::nullopt : std::optional<QString>(*problem),
                      locked);
    }
}

namespace handoffsheetparts {
// Builds a headline-styled label whose accessible description marks it as a header.
QLabel *heading(const QString &text, QWidget *parent)
{
    auto *label = partsLabel(parent, QString());
    label->setText(text);
    label->setFont(fonts::styledFont(TextStyle::headline));
    paint::setTextColor(label, Look::shared().color(&Ink::text));
    label->setAccessibleDescription(QStringLiteral("header"));
    return label;
}
} // namespace handoffsheetparts
