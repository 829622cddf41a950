#pragma once

#include "runs/core/RunProgress.h"
#include "ui-kit/Look.h"

#include <QPointF>

class QHBoxLayout;
class QLabel;
class QTimer;

// The decisions of the progress line, pure.
namespace runprogresslabel {
inline const QString kMinimalKey = QStringLiteral("runProgress.swipedMinimal");
// Minimal form reads "等待中…" for a working step; streaming and waiting stay.
QString title(const RunProgress::Display &display, bool minimal);
InkColor Ink::*titleColor(const RunProgress::Display &display);
InkColor Ink::*markColor(const RunProgress::Display &display);
// Whether the mark spins: not offline, not stopping, motion allowed.
bool spins(const RunProgress::Display &display, bool reduceMotion);
bool shimmers(const RunProgress::Display &display, bool reduceMotion);
// The line follows a sideways drag at 0.45 of its length, within −28…36;
// a drag that is more vertical than sideways leaves it where it is.
std::optional<double> dragOffset(QPointF translation);
// Releasing a drag toggles the minimal form when it went more than 18 sideways.
bool togglesOnRelease(QPointF translation);
} // namespace runprogresslabel

// One compact line for a running round: an activity mark, the agent's name,
// the title, a ticking clock and a note. A sideways swipe or a click
// switches to a remembered minimal form.
class RunProgressLabel final : public KitWidget
{
    Q_OBJECT
public:
    explicit RunProgressLabel(RunProgress progress, std::optional<QString> agent = std::nullopt,
                              QWidget *parent = nullptr);
    void setProgress(RunProgress progress);
    void setAgent(std::optional<QString> agent);
    const RunProgress::Display &shownDisplay() const { return m_display; }
    bool minimal() const;
    double dragOffsetNow() const { return m_drag; }

protected:
    void refresh() override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void toggleMinimal();
    void scheduleNext();
    RunProgress m_progress;
    std::optional<QString> m_agent;
    RunProgress::Display m_display;
    QHBoxLayout *m_row;
    QTimer *m_transition;
    QTimer *m_tick;
    std::optional<QPointF> m_pressAt;
    bool m_dragged = false;
    double m_drag = 0;
};
