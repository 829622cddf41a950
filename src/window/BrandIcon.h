#pragma once

#include "ui-kit/Appearance.h"

#include <QFuture>
#include <QImage>
#include <QPixmap>
#include <QWidget>

// The rounded brand mark of the first-run and welcome screens and the sidebar.
class BrandIcon final : public QWidget
{
    Q_OBJECT
public:
    explicit BrandIcon(int size, QWidget *parent = nullptr);
    QSize sizeHint() const override { return {m_size, m_size}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    // The mark is drawn once per brand and size. The first one is drawn on
    // a pool thread from the moment the icon is made, so that the window's
    // first frame finds it ready; a later brand is drawn where it is shown.
    struct Mark
    {
        Brand brand{};
        int side = 0;
        bool operator==(const Mark &) const = default;
    };
    Mark wanted() const;

    int m_size;
    Mark m_drawingFor;
    QFuture<QImage> m_drawing;
    Mark m_markFor;
    QPixmap m_mark;
};
