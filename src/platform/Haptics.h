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
// identifier, one visible scope) holds and can be observed.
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

    static Haptics &shared();

    // Plays (here: accepts) feedback of a kind. Calls with the same id are
    // one operation: only the first is taken. The default id is new per call.
    static void play(HapticKind kind, const QString &id = QString());

    // Scopes register while their surface is shown; the last one shown is
    // the visible one.
    void enterScope(const QString &name);
    void leaveScope(const QString &name);
    QString visibleScope() const { return m_scopes.isEmpty() ? QString() : m_scopes.last(); }

    const QList<Played> &played() const { return m_played; }
    void clearForTesting();

signals:
    void feedback(HapticKind kind, const QString &scope);

private:
    Haptics() = default;
    void take(HapticKind kind, const QString &id);
    QStringList m_scopes;
    QStringList m_seenIds;
    QList<Played> m_played;
};
