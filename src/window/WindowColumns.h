#pragma once

#include "window/core/ColumnWidths.h"

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>


// A thin grip that straddles a column divider and turns mouse drags into
// resize calls. It draws nothing.
class ColumnGrip final : public QWidget
{
    Q_OBJECT
public:
    struct Handle
    {
        double size = 0;
        double direction = 1;
        std::function<void(double)> resize;
        std::function<void()> commit;
        std::function<void()> reset;
    };
    explicit ColumnGrip(const QString &label, QWidget *parent = nullptr);
    void setHandle(Handle handle);
    const Handle &handle() const { return m_handle; }
    // The adjustable actions of assistive technology: 16 points and stored at once.
    void increment();
    void decrement();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    Handle m_handle;
    bool m_hasHandle = false;
    std::optional<std::pair<double, double>> m_start; // mouse x at press, size at press
};

// Lays out the sidebar, the chat column and, when shown, the run inspector
// side by side, with 1-point dividers and grips to resize the outer columns.
// Widths are stored as shares of the shared width, written once per drag.
class WindowColumns final : public QWidget
{
    Q_OBJECT
public:
    WindowColumns(QWidget *sidebar, QWidget *chat, QWidget *parent = nullptr);

    QWidget *sidebar() const { return m_sidebar; }
    void setChat(QWidget *chat);
    QWidget *chat() const { return m_chat; }
    // Null removes the third column.
    void setInspector(QWidget *inspector);
    QWidget *inspector() const { return m_inspector; }
    bool showsInspector() const { return m_inspector != nullptr; }

    windowcolumns::Widths currentWidths() const;
    double sidebarShare() const;
    double inspectorShare() const;
    std::optional<double> dragSidebarShare() const { return m_dragSidebar; }
    ColumnGrip *sidebarGrip() const { return m_sidebarGrip; }
    ColumnGrip *inspectorGrip() const { return m_inspectorGrip; }
    QSize minimumSizeHint() const override;

signals:
    // A drag reached a column's minimum or maximum (the alignment feedback).
    void alignmentFeedback();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void relayout();
    QPointer<QWidget> m_sidebar;
    QPointer<QWidget> m_chat;
    QPointer<QWidget> m_inspector;
    ColumnGrip *m_sidebarGrip;
    ColumnGrip *m_inspectorGrip;
    std::optional<double> m_dragSidebar;
    std::optional<double> m_dragInspector;
    int m_leftBoundary = 0;
    int m_rightBoundary = 0;
};
