#pragma once

#include <QObject>
#include <QVariantMap>

// Whether a screen reader is running, as the desktop says it: its
// accessibility bus launcher ("org.a11y.Bus" on the session bus) keeps the
// status "ScreenReaderEnabled", which a screen reader sets while it runs.
// That is not whether accessibility is on: the desktop turns AT-SPI on for
// its own tools, a magnifier or an on-screen keyboard, and the toolkit's
// accessible-or-not state follows that, with no one reading the screen.
// Without a session bus, or with no launcher running, no screen reader runs.
class ScreenReader final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ScreenReader)
public:
    // The application's: it reads the status once and follows its changes.
    static ScreenReader &shared();

    bool running() const { return m_running; }

signals:
    void runningChanged(bool running);

private:
    ScreenReader();
    void read();
    void setRunning(bool running);
    Q_SLOT void statusChanged(const QString &interface, const QVariantMap &changed,
                              const QStringList &invalidated);

    bool m_running = false;
};
