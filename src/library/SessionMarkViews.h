#pragma once

#include "library/core/SessionMarkFilter.h"

#include <QAbstractButton>
#include <QWidget>
#include <functional>

class QHBoxLayout;
class QMenu;

// The coloured dot of a marked conversation; it follows the appearance.
class SessionMarkDot final : public QWidget
{
    Q_OBJECT
public:
    explicit SessionMarkDot(SessionMark mark, int size = 8, QWidget *parent = nullptr);
    SessionMark mark() const { return m_mark; }
    QSize sizeHint() const override { return {m_size, m_size}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    SessionMark m_mark;
    int m_size;
};

namespace sessionmarkviews {
// The colour of a mark in the current appearance.
QColor color(SessionMark mark);
// The 12-point menu image: a 10-point dot in the light colour, whatever the appearance.
QPixmap menuImage(SessionMark mark);
// Appends the picker "标记": one item per mark and "无标记", the current one
// checked; choosing calls `choose` with the mark or with none.
QMenu *addMarkMenu(QMenu *menu, std::optional<SessionMark> current,
                   const std::function<void(std::optional<SessionMark>)> &choose);
} // namespace sessionmarkviews

// The row of chips that narrows the sidebar to one mark.
class SessionMarkFilterBar final : public QWidget
{
    Q_OBJECT
public:
    explicit SessionMarkFilterBar(QWidget *parent = nullptr);
    void setState(const QMap<SessionMark, int> &counts, std::optional<SessionMark> filter);
    std::optional<SessionMark> filter() const { return m_filter; }

signals:
    // A chip was tapped: the filter it asks for.
    void filterChosen(std::optional<SessionMark> filter);

private:
    void rebuild();
    QMap<SessionMark, int> m_counts;
    std::optional<SessionMark> m_filter;
    QHBoxLayout *m_row;
};
