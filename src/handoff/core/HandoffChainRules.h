#pragma once

#include "model/Transcript.h"

#include <QObject>
#include <QSet>
#include <QStringList>
#include <optional>

// What the chain bar and the baton banner show, without widgets.
namespace handoffchain {
// "来自 <previous>" when the active segment has one before it, else "联合模式".
// The active segment is the one named active, or the last when none is.
QString label(const Transcript::HandoffChain &chain);
// The bar shows for a chain in chain mode or with more than one segment.
bool wantsBar(const Transcript::HandoffChain &chain);
// How long the bar stays before it closes itself, in milliseconds:
// the shared preference "app.handoffChainBarSeconds" when above 0 (5000
// when its milliseconds overflow a 64-bit integer), else 5000.
qint64 shownForMs();
// The names of a baton banner: the agent when given, else the participant
// label of account and engine.
QString fromName(const Transcript::Turn::HandoffBanner &banner);
QString toName(const Transcript::Turn::HandoffBanner &banner);
} // namespace handoffchain

// The chain bars that were closed (by the user or their timer), kept in the
// preferences so that a closed bar stays closed: at most 300 keys, the
// oldest forgotten first. Main thread only.
class HandoffChainBarMemory final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HandoffChainBarMemory)
public:
    static constexpr qsizetype limit = 300;
    static inline const QString storageKey = QStringLiteral("app.handoffChainBar.closed");

    explicit HandoffChainBarMemory(QObject *parent = nullptr);

    // The chain's logical id, "/" and its active segment.
    static QString key(const Transcript::HandoffChain &chain);
    bool isClosed(const Transcript::HandoffChain &chain) const;
    void close(const Transcript::HandoffChain &chain);
    const QSet<QString> &closed() const { return m_closed; }

signals:
    void closedChanged();

private:
    QStringList m_order;
    QSet<QString> m_closed;
};
