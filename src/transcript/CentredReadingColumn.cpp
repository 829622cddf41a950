/*
 * Centres a height-for-width content widget in a column capped at a widest size and keeps it
 * placed. Its height for a width is the content's height at the column width plus the inset above
 * and below. Width 1000, widest 860 and inset 24 give a 812-wide column at x 94.
 */
#include "transcript/CentredReadingColumn.h"

#include <QEvent>
#include <QSizePolicy>
#include <algorithm>

CentredReadingColumn::CentredReadingColumn(QWidget *content, int widest, int inset, QWidget *parent)
    : QWidget(parent), m_content(content), m_widest(widest), m_inset(inset)
{
    content->setParent(this);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

int CentredReadingColumn::heightForWidth(int width) const
{
    // The height is asked at the column width, not the full width, so the content's wrap matches
    // where placeContent puts it.
    return m_content->heightForWidth(columnWidth(width)) + 2 * m_inset;
}

QSize CentredReadingColumn::sizeHint() const
{
    return QSize(m_widest, heightForWidth(m_widest));
}

bool CentredReadingColumn::event(QEvent *event)
{
    // The content grew or shrank (a long text parsed, a part built): the
    // column takes its new height and tells whoever holds it.
    if (event->type() == QEvent::LayoutRequest) {
        updateGeometry();
        placeContent();
    }
    return QWidget::event(event);
}

void CentredReadingColumn::resizeEvent(QResizeEvent *)
{
    placeContent();
}

void CentredReadingColumn::placeContent()
{
    const int column = columnWidth(width());
    m_content->setGeometry((width() - column) / 2, m_inset, column, m_content->heightForWidth(column));
}

int CentredReadingColumn::columnWidth(int width) const
{
    // The result never drops below 1, so a width smaller than both insets still gives a usable
    // column.
    return std::max(1, std::min(width, m_widest) - 2 * m_inset);
}
