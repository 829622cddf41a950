#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

class Defaults;

// The widths of the main window's three columns and the rules of their grips.
namespace windowcolumns {
inline constexpr double gripWidth = 9;
inline constexpr double dividerWidth = 1;
inline constexpr double sidebarMinimum = 232;
inline constexpr double inspectorMinimum = 208;
inline constexpr double minimumChat = 395;
inline constexpr double accessibilityStep = 16;
inline constexpr double rearmMargin = 8;
inline constexpr double defaultShare = 0.25;
inline const QString sidebarShareKey = QStringLiteral("desktop.columns.sidebarShare");
inline const QString inspectorShareKey = QStringLiteral("desktop.columns.inspectorShare");

struct Widths
{
    double width = 0;  // the whole layout
    double shared = 0; // u: the width the columns share, dividers taken off
    double sidebar = 0;
    double inspector = 0;
    double chat = 0;
    double sidebarMax = 0;
    double inspectorMin = 0;
    double inspectorMax = 0;
    bool operator==(const Widths &) const = default;
};

// Whole points, halves away from zero.
double rounded(double value);
Widths widths(double offeredWidth, bool showsInspector, double sidebarShare, double inspectorShare);
// The horizontal inset of reading content in a chat column of this width.
double readingInset(double chatWidth);

// What a grip's drag to width `x` proposes: the new share, the grip's limit
// state (-1 at the minimum, 1 at the maximum, 0 in between) and whether the
// alignment feedback plays now.
struct Resize
{
    double share = 0;
    int boundary = 0;
    bool feedback = false;
    bool operator==(const Resize &) const = default;
};
Resize resizeSidebar(double x, const Widths &layout, int boundary);
Resize resizeInspector(double x, const Widths &layout, int boundary);
// " 点" after the whole number of points, for assistive technology.
QString accessibleValue(double size);
} // namespace windowcolumns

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
    WindowColumns(QWidget *sidebar, QWidget *chat, Defaults &defaults, QWidget *parent = nullptr);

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
    Defaults &m_defaults;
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
