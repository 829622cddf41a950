#pragma once

#include <QWidget>
#include <functional>

// Where a part of a long column will stand until it is needed: it is built
// the first time this place is painted, that is once it scrolls into view
// (or its owner's own watch builds it sooner). Meanwhile the place is empty
// and as tall as it is told: a fixed height, or one that follows the width.
class BuiltOnSight final : public QWidget
{
    Q_OBJECT
public:
    BuiltOnSight(std::function<void(BuiltOnSight *)> build, QWidget *parent);

    // The height the place keeps at a width, for a part that wraps.
    void setHeightAt(std::function<int(int width)> height);
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::function<void(BuiltOnSight *)> m_build;
    std::function<int(int)> m_height;
};
