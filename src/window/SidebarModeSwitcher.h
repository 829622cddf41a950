#pragma once

#include "window/core/SidebarDerivation.h"

#include <QAbstractButton>
#include <QWidget>
#include <array>

class SidebarModeSwitcher;

// One choice of the switcher, a button of its own so that the keyboard and
// assistive technology reach it: read as a radio button with its title,
// checked while its perspective is shown, and pressed to show it.
class SidebarModeSegment final : public QAbstractButton
{
    Q_OBJECT
public:
    SidebarModeSegment(SidebarPerspective perspective, SidebarModeSwitcher *switcher);
    SidebarPerspective perspective() const { return m_perspective; }
    bool selected() const;
    bool hovered() const { return m_hovered; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    SidebarModeSwitcher *m_switcher;
    SidebarPerspective m_perspective;
    bool m_hovered = false;
};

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
    SidebarModeSegment *segment(SidebarPerspective perspective) const;

signals:
    void chosen(SidebarPerspective perspective);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    double idealWidth(int index, Titles titles) const;
    void choose(SidebarPerspective perspective);
    void placeSegments();

    SidebarPerspective m_current = SidebarPerspective::conversations;
    std::array<SidebarModeSegment *, 2> m_segments{};
};
