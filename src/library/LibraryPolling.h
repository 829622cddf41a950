#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <qcoro/qcorotask.h>

class Workspace;

// The session list sync of the library screen while it is in front: at
// once, then every 4 seconds, until the polling key changes or the screen
// goes. The screen hands the key each time something it is made of may
// have changed; only the key of a screen in front, at its root and with no
// sheet, polls.
class LibraryPolling final : public QObject
{
    Q_OBJECT
public:
    // Syncs the session lists of `workspace`, not authoritatively; once it
    // is gone a poll syncs nothing.
    explicit LibraryPolling(Workspace &workspace, QObject *parent = nullptr);
    // A sleeping poll finds itself stale and ends.
    ~LibraryPolling() override;

    // Starts or stops polling for the screen's key as it is now.
    void follow(const QString &key);

    // The polling task's identifying text and the syncs it started so far.
    const QString &key() const { return m_key; }
    int polls() const { return m_polls; }

signals:
    // A sync of the polling finished.
    void polled();

private:
    static QCoro::Task<> run(QPointer<LibraryPolling> polling, int generation);

    const QPointer<Workspace> m_workspace;
    QString m_key;
    int m_generation = 0;
    int m_polls = 0;
};
