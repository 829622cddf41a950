#include "timeline/TimelineRowViews.h"

#include "platform/Clock.h"
#include "thread/AttachmentPhotos.h"
#include "thread/ThreadTimeDividerView.h"
#include "ui-kit/localization/Localization.h"
#include "ui-kit/widgets/Fonts.h"

#include <QLabel>
#include <QVBoxLayout>

AttachmentPhotoCache &TimelineRowContext::photos() const
{
    return photoCache ? *photoCache : AttachmentPhotoCache::shared();
}

AttachmentImageCache &TimelineRowContext::images() const
{
    return imageCache ? *imageCache : AttachmentImageCache::shared();
}

Clock &TimelineRowContext::timeSource() const
{
    return clock ? *clock : Clock::shared();
}

TimelineRowView::TimelineRowView(const ChatTimelineRow &row, TimelineRowContextPtr context, QWidget *parent)
    : KitWidget(parent), m_row(row),
      m_context(context ? std::move(context) : std::make_shared<const TimelineRowContext>())
{
    setObjectName(TimelineRowViews::objectName(row));
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

TimelineRowView::~TimelineRowView() = default;

bool TimelineRowView::update(const ChatTimelineRow &row)
{
    if (row.kind != m_row.kind)
        return false;
    if (row == m_row)
        return true;
    m_row = row;
    setObjectName(TimelineRowViews::objectName(row));
    apply(true);
    updateGeometry();
    return true;
}

void TimelineRowView::setContext(TimelineRowContextPtr context)
{
    if (!context || context == m_context)
        return;
    m_context = std::move(context);
    apply(false);
    updateGeometry();
}

void TimelineRowView::refresh()
{
    apply(false);
    updateGeometry();
    QWidget::update();
}

int TimelineRowView::heightForWidth(int width) const
{
    QLayout *box = layout();
    if (!box)
        return 0;
    return box->hasHeightForWidth() ? box->totalHeightForWidth(width) : box->totalSizeHint().height();
}

QSize TimelineRowView::sizeHint() const
{
    QLayout *box = layout();
    return box ? box->totalSizeHint() : QSize(0, 0);
}

QSize TimelineRowView::minimumSizeHint() const
{
    QLayout *box = layout();
    return box ? QSize(box->totalMinimumSize().width(), 0) : QSize(0, 0);
}

namespace {

// A row that draws nothing: the list shows the screen's cards and tail.
class EmptyRow final : public TimelineRowView
{
public:
    EmptyRow(const ChatTimelineRow &row, TimelineRowContextPtr context, QWidget *parent)
        : TimelineRowView(row, std::move(context), parent)
    {
        auto *box = new QVBoxLayout(this);
        box->setContentsMargins(0, 0, 0, 0);
    }

protected:
    void apply(bool) override {}
};

// Until each kind has its own view: the row's kind as muted text.
class PlainRow final : public TimelineRowView
{
public:
    PlainRow(const ChatTimelineRow &row, TimelineRowContextPtr context, QWidget *parent)
        : TimelineRowView(row, std::move(context), parent), m_label(new QLabel(this))
    {
        auto *box = new QVBoxLayout(this);
        box->setContentsMargins(0, 0, 0, 0);
        m_label->setWordWrap(true);
        box->addWidget(m_label);
        apply(true);
    }

protected:
    void apply(bool) override
    {
        m_label->setFont(fonts::vezidIrev(TextStyle::caption));
        m_label->setText(rowID());
    }

private:
    QLabel *m_label;
};

} // namespace

namespace TimelineRowViews {

QString objectName(const ChatTimelineRow &row)
{
    return QStringLiteral("timelineRow-") + row.id;
}

TimelineRowView *create(const ChatTimelineRow &row, TimelineRowContextPtr context, QWidget *parent)
{
    using Kind = ChatTimelineRow::Kind;
    switch (row.kind) {
    case Kind::tailCards:
    case Kind::tailStatus:
        return new EmptyRow(row, std::move(context), parent);
    default:
        return new PlainRow(row, std::move(context), parent);
    }
}

} // namespace TimelineRowViews
