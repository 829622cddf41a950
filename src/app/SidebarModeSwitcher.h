#pragma once

#include "app/SidebarDerivation.h"

#include <QWidget>
#include <optional>

// The switch between the conversations and the projects perspective: its
// segments share the width, and titles give way when they do not fit.
class SidebarModeSwitcher final : public QWidget
{
    Q_OBJECT
public:
    enum class Titles
    {
        all,
        activeOnly,
        none
    };
    explicit SidebarModeSwitcher(QWidget *parent = nullptr);
    void setCurrent(SidebarPerspective perspective);
    SidebarPerspective current() const { return m_current; }
    Titles titles() const;
    QSize sizeHint() const override;
    QRectF segmentRect(int index) const;

signals:
    void chosen(SidebarPerspective perspective);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    double idealWidth(int index, Titles titles) const;
    SidebarPerspective m_current = SidebarPerspective::conversations;
    std::optional<int> m_hovered;
};
