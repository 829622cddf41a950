/*
 * Shows a round's activity as a column of segments, each either a prose update or a collapsible
 * work, built from the round's steps by ActivitySegment::segments. rebuild reuses the widget of
 * each segment id and reorders the layout only when the order differs. A WorkRow holds a
 * SummaryButton and, once opened, a StepsPanel of StepRows, which are reused by step key. Open and
 * closed states live in the shared ActivityOpenState, keyed by work id, step key or the show-all
 * key, and every WorkRow re-syncs on its changed signal. refresh drops every widget and rebuilds,
 * and the open state brings back what was expanded.
 */
#include "timeline/RoundActivityRowView.h"

#include "model/Conversation.h"
#include "platform/Haptics.h"
#include "text/Localization.h"
#include "rounds/core/ActivityOpenState.h"
#include "rounds/core/ActivityWork.h"
#include "rounds/core/ChatTimelineRow.h"
#include "timeline/detail/TailKit.h"
#include "transcript/TranscriptProse.h"
#include "ui-kit/Fonts.h"
#include "ui-kit/InkLabel.h"
#include "ui-kit/PlainLabel.h"
#include "ui-kit/Symbols.h"

#include <QFocusEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QTransform>
#include <QVBoxLayout>

namespace {

// The header of a work or a step: a button whose label is made of child
// widgets that let clicks through. Space, Return and Enter press it.
class ToggleButton : public QAbstractButton
{
public:
    // The fixed vertical policy makes the height come from the layout of label widgets, and strong
    // focus lets Tab reach the header.
    explicit ToggleButton(QWidget *parent) : QAbstractButton(parent)
    {
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        setSizePolicy(policy);
    }
    // All sizes come from the layout the subclass installs; with no layout the hints are an empty
    // QSize.
    QSize sizeHint() const override { return layout() ? layout()->totalSizeHint() : QSize(); }
    QSize minimumSizeHint() const override { return layout() ? layout()->totalMinimumSize() : QSize(); }
    bool hasHeightForWidth() const override { return layout() && layout()->hasHeightForWidth(); }
    int heightForWidth(int width) const override
    {
        // When the layout wraps text, for example an open step's title, the header grows with the
        // width it is given.
        return hasHeightForWidth() ? layout()->totalHeightForWidth(width) : sizeHint().height();
    }

protected:
    void focusInEvent(QFocusEvent *event) override
    {
        // Records whether focus came from the keyboard, so focus taken by a mouse click draws no
        // ring.
        m_ring = tailkit::keyboardFocus(event->reason());
        QAbstractButton::focusInEvent(event);
    }
    void paintEvent(QPaintEvent *) override
    {
        // The button has no background of its own; the only thing it paints is the keyboard focus
        // ring.
        if (!hasFocus() || !m_ring)
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Insets the rectangle by 0.75 on each side and uses a corner radius of 6, so the ring is
        // drawn inside the button's bounds.
        tailkit::paintFocusRing(painter, QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), 6);
    }
    void keyPressEvent(QKeyEvent *event) override
    {
        // Return and Enter click at once; Space and other keys go to QAbstractButton's own
        // handling.
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            click();
            return;
        }
        QAbstractButton::keyPressEvent(event);
    }

private:
    bool m_ring = false;
};

// The right-pointing symbol is rotated 90 degrees to point down when open.
QPixmap chevron(bool open)
{
    QPixmap pixmap = Symbols::pixmap(QStringLiteral("chevron.right"), ink(&Ink::muted), 11);
    if (!open)
        return pixmap;
    const qreal ratio = pixmap.devicePixelRatio();
    QPixmap turned = pixmap.transformed(QTransform().rotate(90), Qt::SmoothTransformation);
    // The ratio is copied back onto the turned pixmap so it draws at the same logical size as the
    // closed one.
    turned.setDevicePixelRatio(ratio);
    return turned;
}

// The localized expanded or collapsed state, used as an accessible description.
QString expandedValue(bool open)
{
    return open ? L("已展开") : L("已收起");
}

// The summary line of a work: symbol, title, failed mark and chevron.
class SummaryButton final : public ToggleButton
{
public:
    explicit SummaryButton(QWidget *parent) : ToggleButton(parent)
    {
        setObjectName(QStringLiteral("activitySummary"));
        setMinimumHeight(32);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(8);
        m_symbol = new PlainLabel(this);
        m_symbol->setFixedSize(20, 16);
        m_symbol->setAlignment(Qt::AlignCenter);
        // The labels let mouse events through, so a click anywhere on the row presses the button.
        m_symbol->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(m_symbol);
        m_title = new tailkit::Text(QString(), fonts::styledFont(15.0), &Ink::muted, this);
        m_title->setObjectName(QStringLiteral("activitySummaryTitle"));
        row->addWidget(m_title);
        m_failed = tailkit::symbol(QStringLiteral("exclamationmark.triangle"), &Ink::warning, 12, this);
        m_failed->setObjectName(QStringLiteral("activityFailedMark"));
        row->addWidget(m_failed);
        m_chevron = new PlainLabel(this);
        m_chevron->setFixedSize(12, 12);
        m_chevron->setAlignment(Qt::AlignCenter);
        m_chevron->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(m_chevron);
        // The trailing stretch keeps symbol, title, mark and chevron packed at the leading edge.
        row->addStretch(1);
    }

    void show(const ActivityWork &work, bool open)
    {
        m_symbol->setPixmap(Symbols::pixmap(work.symbol, ink(&Ink::muted), 14));
        m_title->setText(work.title);
        // The warning mark shows when at least one step failed; its accessible name carries the
        // count and is cleared otherwise.
        m_failed->setVisible(work.failed >= 1);
        m_failed->setAccessibleName(work.failed >= 1 ? L("{0} 步失败", work.failed) : QString());
        m_chevron->setPixmap(chevron(open));
        setAccessibleName(ActivityRows::accessibleTitle(work));
        setAccessibleDescription(expandedValue(open));
    }

private:
    QLabel *m_symbol;
    tailkit::Text *m_title;
    QLabel *m_failed;
    QLabel *m_chevron;
};

// One thought or call in an open work: a header that may open to a detail.
class StepRow final : public QWidget
{
public:
    // The key identifies this entry in the open state. m_open is a reference, so the
    // ActivityOpenState must outlive the row.
    StepRow(QString key, ActivityOpenState &open, QWidget *parent)
        : QWidget(parent), m_key(std::move(key)), m_open(open), m_button(new ToggleButton(this))
    {
        auto *column = new tailkit::Column(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        m_button->setObjectName(QStringLiteral("activityStep"));
        m_button->setMinimumHeight(26);
        auto *row = new QHBoxLayout(m_button);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(8);
        m_symbol = new PlainLabel(m_button);
        m_symbol->setFixedSize(18, 13);
        m_symbol->setAlignment(Qt::AlignCenter);
        m_symbol->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(m_symbol, 0, Qt::AlignVCenter);
        m_title = new tailkit::Text(QString(), fonts::styledFont(13.0), &Ink::muted, m_button);
        row->addWidget(m_title, 0);
        m_failed = new tailkit::Text(L("失败"), fonts::styledFont(13.0), &Ink::danger, m_button);
        m_failed->setObjectName(QStringLiteral("activityStepFailedMark"));
        m_failed->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        row->addWidget(m_failed, 0, Qt::AlignVCenter);
        row->addStretch(1);
        column->addWidget(m_button);
        QObject::connect(m_button, &QAbstractButton::clicked, this, [this] {
            // Toggles only while the step has something to open; setHeader also makes such buttons
            // ignore the mouse.
            if (m_opens)
                m_open.toggle(m_key);
        });
    }

    const QString &key() const { return m_key; }

    void showThought(const ActivityWork::Thought &thought)
    {
        // A switch from call to thought, or a different thought, drops the old detail so the next
        // open builds it from the new content. An unchanged thought keeps its detail widget.
        const bool changed = !m_isThought || thought != m_thought;
        m_isThought = true;
        m_thought = thought;
        setHeader(QStringLiteral("sparkle"), thought.line, false, false, ActivityRows::thoughtOpens(thought));
        if (changed)
            dropDetail();
        sync();
    }

    void showCall(const ActivityWork::Call &call, const ReaderActions &actions)
    {
        // Calls follow the same rule. The actions are stored on every call, so the file button's
        // handler reads the latest m_actions.
        const bool changed = m_isThought || !(call == m_call);
        m_isThought = false;
        m_call = call;
        m_actions = actions;
        setHeader(call.activity.symbol(), call.activity.title(), call.activity.failed,
                  call.activity.isBookkeeping(), true);
        if (changed)
            dropDetail();
        sync();
    }

    // Follows the open state: the title wraps and the detail shows while open.
    void sync()
    {
        // A step that cannot open never shows a detail, even if its key is marked open.
        const bool open = m_opens && m_open.isOpen(m_key);
        m_title->setWraps(open);
        m_button->setAccessibleDescription(m_opens ? expandedValue(open) : QString());
        if (!open) {
            if (m_detail)
                m_detail->hide();
            return;
        }
        // makeDetail can leave m_detail null (a thought with no rest), hence the second check.
        if (!m_detail)
            makeDetail();
        // Fades in only on the hidden-to-shown change, so a detail that is already showing is not
        // animated again.
        if (m_detail && m_detail->isHidden()) {
            m_detail->show();
            tailkit::fadeIn(m_detail);
        }
    }

private:
    void setHeader(const QString &symbol, const QString &title, bool failed, bool quiet, bool opens)
    {
        // Bookkeeping steps draw their symbol, title and failed mark at 60% opacity.
        const double opacity = quiet ? 0.6 : 1.0;
        m_symbol->setPixmap(Symbols::pixmap(symbol, ink(&Ink::muted, opacity), 11));
        m_title->setText(title);
        m_title->setColor(&Ink::muted, opacity);
        m_failed->setColor(&Ink::danger, opacity);
        m_failed->setVisible(failed);
        m_button->setAccessibleName(title);
        m_opens = opens;
        // A step with nothing more to show ignores clicks altogether.
        m_button->setAttribute(Qt::WA_TransparentForMouseEvents, !opens);
        // Focus and cursor follow opens, so Tab skips steps that have nothing to open.
        m_button->setFocusPolicy(opens ? Qt::StrongFocus : Qt::NoFocus);
        m_button->setCursor(opens ? Qt::PointingHandCursor : Qt::ArrowCursor);
        m_button->setProperty("opens", opens);
        m_button->setProperty("quiet", quiet);
    }

    void dropDetail()
    {
        // Deleting the widget also takes it out of the row's layout.
        delete m_detail;
        m_detail = nullptr;
    }

    void makeDetail()
    {
        const QFont font = fonts::styledFont(13.0);
        if (m_isThought) {
            if (m_thought.rest.isEmpty())
                return; // the full headline is all there is
            m_detail = new QWidget(this);
            auto *layout = new tailkit::Column(m_detail);
            // A left margin of 26 lines the detail up with the title: the 18-wide symbol plus 8
            // spacing.
            layout->setContentsMargins(26, 0, 0, 10);
            auto *text = inkLabel(m_thought.rest, font, &Ink::muted, m_detail, {.namedByText = true});
            text->setObjectName(QStringLiteral("activityThoughtDetail"));
            text->setWordWrap(true);
            text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
            layout->addWidget(text);
        } else {
            m_detail = new QWidget(this);
            auto *layout = new tailkit::Column(m_detail);
            layout->setContentsMargins(26, 0, 0, 10);
            layout->setSpacing(8);
            if (m_call.activity.failed) {
                auto *failed = inkLabel(L("执行失败"), font, &Ink::danger, m_detail, {.namedByText = true});
                failed->setObjectName(QStringLiteral("activityStepFailed"));
                layout->addWidget(failed);
            }
            // Shows only the last path component and keeps the full path in the tooltip. The click
            // opens the path through the reader actions if an open action is set.
            if (m_call.tool.file) {
                const QString file = *m_call.tool.file;
                auto *button = new tailkit::PlainButton(lastPathComponent(file), QStringLiteral("doc.text"),
                                                        font, &Ink::muted, QMargins(0, 2, 2, 2), m_detail);
                button->setObjectName(QStringLiteral("activityStepFile"));
                setPlainToolTip(button, file);
                QObject::connect(button, &QAbstractButton::clicked, this, [this, file] {
                    if (m_actions.open)
                        m_actions.open(file);
                });
                layout->addWidget(button, 0, Qt::AlignLeft);
            }
            auto *block = new tailkit::Panel(&Ink::codeBackground, 8, m_detail);
            block->setObjectName(QStringLiteral("activityStepOutputBlock"));
            auto *blockLayout = new tailkit::Column(block);
            blockLayout->setContentsMargins(10, 10, 10, 10);
            // The preview and the result are joined by a newline. While the result is absent, a
            // waiting placeholder stands in its place.
            const QString output =
                m_call.tool.preview + QLatin1Char('\n') + m_call.tool.result.value_or(L("等待中…"));
            auto *text =
                inkLabel(output, fonts::styledFont(TextStyle::caption, std::nullopt, FontDesign::monospaced),
                         &Ink::muted, block, {.namedByText = true});
            text->setObjectName(QStringLiteral("activityStepOutput"));
            text->setWordWrap(true);
            // Plain text keeps tool output from being read as rich text markup.
            text->setTextFormat(Qt::PlainText);
            text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
            blockLayout->addWidget(text);
            layout->addWidget(block);
        }
        // The row's layout is the tailkit::Column made in the constructor, so the detail is
        // appended under the header button.
        static_cast<QBoxLayout *>(this->layout())->addWidget(m_detail);
    }

    QString m_key;
    ActivityOpenState &m_open;
    ToggleButton *m_button;
    QLabel *m_symbol;
    tailkit::Text *m_title;
    tailkit::Text *m_failed;
    QWidget *m_detail = nullptr;
    bool m_opens = false;
    bool m_isThought = true;
    ActivityWork::Thought m_thought;
    ActivityWork::Call m_call;
    ReaderActions m_actions;
};

// The rail and the entries of an open work, with the button that shows the
// entries beyond the first thirty.
class StepsPanel final : public QWidget
{
public:
    StepsPanel(ActivityOpenState &open, QWidget *parent)
        : QWidget(parent), m_open(open), m_layout(new tailkit::Column(this))
    {
        setObjectName(QStringLiteral("activitySteps"));
        setAccessibleName(L("步骤"));
        // The rail sits 9.5 in, under the middle of the summary's symbol.
        m_layout->setContentsMargins(26, 4, 0, 4);
        m_layout->setSpacing(0);
    }

    void show(const ActivityWork &work, const ReaderActions &actions)
    {
        // visibleEntries gives how many entries to show from the start of the work and how many
        // are hidden behind the show-all button.
        const ActivityRows::Visible visible = ActivityRows::visibleEntries(work, m_open);
        // Existing rows indexed by step key. Each reused row is taken out, and whatever remains
        // belongs to vanished entries and is deleted below.
        QHash<QString, StepRow *> old;
        for (StepRow *row : std::as_const(m_rows))
            old.insert(row->key(), row);
        QList<StepRow *> rows;
        for (qsizetype i = 0; i < visible.shown; ++i) {
            const ActivityWork::Entry &entry = work.entries.at(i);
            const QString key = ActivityRows::stepKey(work, entry);
            StepRow *row = old.take(key);
            if (!row)
                row = new StepRow(key, m_open, this);
            if (entry.isThought())
                row->showThought(entry.asThought());
            else
                row->showCall(entry.asCall(), actions);
            rows.append(row);
        }
        qDeleteAll(old);
        // Re-adding every row, then the more button, restores entry order with the button last;
        // this runs only when the list of rows changed.
        const bool reorder = rows != m_rows;
        m_rows = rows;
        if (reorder) {
            for (StepRow *row : std::as_const(m_rows))
                m_layout->removeWidget(row);
            if (m_more)
                m_layout->removeWidget(m_more);
            for (StepRow *row : std::as_const(m_rows))
                m_layout->addWidget(row);
            if (m_more)
                m_layout->addWidget(m_more, 0, Qt::AlignLeft);
        }

        if (visible.hidden > 0) {
            const QString title = ActivityRows::showAllTitle(visible.hidden);
            // The button is remade only when its title changes, such as a different hidden count.
            // The new button is appended after the rows.
            if (!m_more || m_more->text() != title) {
                delete m_more;
                m_more = new tailkit::PlainButton(title, QString(), fonts::styledFont(13.0), &Ink::text,
                                                  QMargins(0, 0, 2, 0), this);
                m_more->setObjectName(QStringLiteral("showAllSteps"));
                m_more->setMinimumRowHeight(26);
                QObject::connect(m_more, &QAbstractButton::clicked, this,
                                 [this, key = ActivityRows::allKey(work)] { m_open.toggle(key); });
                m_layout->addWidget(m_more, 0, Qt::AlignLeft);
            }
        } else if (m_more) {
            delete m_more;
            m_more = nullptr;
        }
        tailkit::showItems(m_layout);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        // The rail is 1 wide, running from 4 below the top to 4 above the bottom to match the
        // vertical margins. max(0, …) keeps the height from going negative on a panel shorter than
        // 8.
        painter.fillRect(QRectF(9.5, 4, 1, std::max(0, height() - 8)), ink(&Ink::border));
    }

private:
    ActivityOpenState &m_open;
    QVBoxLayout *m_layout;
    QList<StepRow *> m_rows;
    tailkit::PlainButton *m_more = nullptr;
};

// One work of a round: its summary button and, while open, its steps.
class WorkRow final : public QWidget
{
public:
    // A header click toggles this work's id in the shared state. Every WorkRow listens to changed,
    // so any toggle re-syncs all of them.
    WorkRow(ActivityWork work, ActivityOpenState &open, ReaderActions actions, QWidget *parent)
        : QWidget(parent), m_work(std::move(work)), m_open(open), m_actions(std::move(actions)),
          m_header(new SummaryButton(this))
    {
        setObjectName(QStringLiteral("activityWork"));
        auto *column = new tailkit::Column(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        column->addWidget(m_header);
        QObject::connect(m_header, &QAbstractButton::clicked, this, [this] {
            m_open.toggle(m_work.id);
            Haptics::play(HapticKind::action);
        });
        QObject::connect(&m_open, &ActivityOpenState::changed, this, [this] { sync(); });
        sync();
    }

    void setWork(ActivityWork work, ReaderActions actions)
    {
        m_actions = std::move(actions);
        // An equal work skips sync; the actions are stored either way.
        if (work == m_work)
            return;
        m_work = std::move(work);
        sync();
    }

    void sync()
    {
        // The header always reflects the work and its open state. While closed, the steps panel is
        // only hidden, so its rows and their details survive for the next open.
        const bool open = m_open.isOpen(m_work.id);
        m_header->show(m_work, open);
        if (!open) {
            if (m_steps)
                m_steps->hide();
            return;
        }
        // The steps panel is made on the first open, never when the work starts closed.
        if (!m_steps) {
            m_steps = new StepsPanel(m_open, this);
            layout()->addWidget(m_steps);
        }
        m_steps->show(m_work, m_actions);
        // Fades in only when the panel goes from hidden to shown.
        if (m_steps->isHidden()) {
            m_steps->setVisible(true);
            tailkit::fadeIn(m_steps);
        }
    }

private:
    ActivityWork m_work;
    ActivityOpenState &m_open;
    ReaderActions m_actions;
    SummaryButton *m_header;
    StepsPanel *m_steps = nullptr;
};

QList<ReadingRound::Step> stepsOf(const ChatTimelineRow &row)
{
    // A row of another kind yields no steps, so the view starts empty.
    if (row.kind != ChatTimelineRow::Kind::roundActivity)
        return {};
    return row.as<ChatTimelineRow::RoundActivity>().steps;
}

} // namespace

RoundActivityRowView::RoundActivityRowView(QList<ReadingRound::Step> steps, ActivityOpenState &open,
                                           ReaderActions actions, QWidget *parent)
    : KitWidget(parent), m_steps(std::move(steps)), m_open(open), m_actions(std::move(actions)),
      m_layout(new tailkit::Column(this))
{
    setObjectName(QStringLiteral("roundActivity"));
    setAccessibleName(L("活动"));
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(12);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Height for width lets the surrounding layout ask how tall the wrapped content becomes at a
    // given width.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    rebuild();
}

RoundActivityRowView::RoundActivityRowView(const ChatTimelineRow &row, ActivityOpenState &open,
                                           ReaderActions actions, QWidget *parent)
    : RoundActivityRowView(stepsOf(row), open, std::move(actions), parent)
{}

bool RoundActivityRowView::update(const ChatTimelineRow &row)
{
    // A row of another kind returns false and leaves the view unchanged.
    if (row.kind != ChatTimelineRow::Kind::roundActivity)
        return false;
    setSteps(row.as<ChatTimelineRow::RoundActivity>().steps);
    return true;
}

void RoundActivityRowView::setSteps(QList<ReadingRound::Step> steps)
{
    // Equal steps skip the rebuild, so streaming the same value costs nothing.
    if (steps == m_steps)
        return;
    m_steps = std::move(steps);
    rebuild();
}

void RoundActivityRowView::setActions(ReaderActions actions)
{
    m_actions = std::move(actions);
    // New actions are captured by children when they are made, so every child is remade.
    refresh();
}

void RoundActivityRowView::refresh()
{
    // Colours and symbols are drawn into the children when they are made;
    // what is open lives in the shared open state and comes back as it was.
    m_segments.clear();
    tailkit::clear(m_layout);
    rebuild();
}

int RoundActivityRowView::heightForWidth(int width) const
{
    return m_layout->totalHeightForWidth(width);
}

QSize RoundActivityRowView::sizeHint() const
{
    // An empty view asks for no space at all.
    if (m_layout->count() == 0)
        return {0, 0};
    return m_layout->totalSizeHint();
}

void RoundActivityRowView::rebuild()
{
    const QList<ActivitySegment> segments = ActivitySegment::segments(m_steps);
    // Old widgets keyed by segment id. QPointer makes a widget already deleted elsewhere read as
    // null.
    QHash<QString, QPointer<QWidget>> old = std::move(m_segments);
    m_segments.clear();
    QList<QWidget *> ordered;
    for (const ActivitySegment &segment : segments) {
        const QString id = segment.id();
        // take removes the entry, so what is left in old afterwards belongs to segments that no
        // longer exist.
        QWidget *widget = old.take(id).data();
        if (segment.isUpdate()) {
            const QString &text = segment.asUpdate().text;
            // The cast checks that the reused widget still has the right kind; if the kind
            // changed, it is deleted (a no-op when null) and remade.
            if (auto *shown = dynamic_cast<TranscriptProse *>(widget)) {
                // Content is replaced only when the text changed.
                if (shown->content() != text)
                    shown->setContent(text, false);
            } else {
                delete widget;
                auto *prose = new TranscriptProse(text, TextRole::of(TextRole::Kind::reply), false, false,
                                                  m_actions, this);
                prose->setObjectName(QStringLiteral("activityUpdate"));
                widget = prose;
            }
        } else {
            if (auto *row = dynamic_cast<WorkRow *>(widget)) {
                row->setWork(segment.asWork(), m_actions);
            } else {
                delete widget;
                widget = new WorkRow(segment.asWork(), m_open, m_actions, this);
            }
        }
        m_segments.insert(id, widget);
        ordered.append(widget);
    }
    for (const QPointer<QWidget> &gone : std::as_const(old))
        delete gone.data();

    // Put the layout in segment order without remaking anything.
    bool inOrder = m_layout->count() == ordered.size();
    for (qsizetype i = 0; inOrder && i < ordered.size(); ++i)
        inOrder = m_layout->itemAt(int(i))->widget() == ordered.at(i);
    if (!inOrder) {
        for (QWidget *widget : std::as_const(ordered))
            m_layout->removeWidget(widget);
        for (QWidget *widget : std::as_const(ordered))
            m_layout->addWidget(widget);
    }
    tailkit::showItems(m_layout);
    // The height may have changed, so the parent is told to query the size hints again.
    updateGeometry();
}
