#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

enum class HapticKind
{
    selection,
    action,
    commit,
    success,
    attention,
    error
};

// The feedback model of operations. This platform has no haptic device, so
// nothing is felt; the coordinator still takes every operation with its
// identifier and the scope that is visible, so the policy (de-duplication by
// identifier, one visible scope) holds and can be observed. Feedback goes to
// the process's coordinator: one made on first need, or one installed for a
// while (a test's, which then starts from nothing played).
class Haptics final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Haptics)
public:
    struct Played
    {
        HapticKind kind;
        QString id;
        QString scope;
    };

    explicit Haptics(QObject *parent = nullptr);
    ~Haptics() override;

    static Haptics &shared();
    // Installs `haptics` as the process's coordinator (the caller keeps
    // ownership; null goes back to the default) and returns the one before.
    static Haptics *setShared(Haptics *haptics);

    // Plays (here: accepts) feedback of a kind. Calls with the same id are
    // one operation: only the first is taken. The default id is new per call.
    static void play(HapticKind kind, const QString &id = QString());

    // Scopes register while their surface is shown; the last one shown is
    // the visible one.
    void enterScope(const QString &name);
    void leaveScope(const QString &name);
    QString visibleScope() const { return m_scopes.isEmpty() ? QString() : m_scopes.last(); }

    const QList<Played> &played() const { return m_played; }

signals:
    void feedback(HapticKind kind, const QString &scope);

private:
    void take(HapticKind kind, const QString &id);
    QStringList m_scopes;
    QStringList m_seenIds;
    QList<Played> m_played;
};
