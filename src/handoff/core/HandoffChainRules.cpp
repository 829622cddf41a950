/*
 * Derives the text and timing of the handoff chain bar and baton banner from transcript data, and
 * remembers which bars were closed. label finds the segment before the active one and names it by
 * agent, account label or engine. HandoffChainBarMemory loads its closed keys once when
 * constructed, answers isClosed from a set, and on close appends to an ordered list that is
 * trimmed and written back to the shared preferences.
 */
#include "handoff/core/HandoffChainRules.h"

#include "handoff/core/HandoffRecords.h"
#include "model/EngineStyle.h"
#include "platform/Defaults.h"
#include "text/Localization.h"

#include <cmath>

namespace handoffchain {

QString label(const Transcript::HandoffChain &chain)
{
    const auto &segments = chain.segments;
    if (segments.isEmpty())
        return L("联合模式");
    // When no segment carries activeSegmentId, the last segment counts as active.
    qsizetype active = segments.size() - 1;
    for (qsizetype i = 0; i < segments.size(); ++i)
        if (segments.at(i).segmentId == chain.activeSegmentId) {
            active = i;
            break;
        }
    // An active segment that is first, or the only one, has no predecessor to name.
    if (active < 1)
        return L("联合模式");
    const auto &previous = segments.at(active - 1);
    const auto &current = segments.at(active);
    // Example: segments A then B with B active; if A has no agent name, A and B share an engine
    // and B has no agent, A's account label is shown, otherwise A's engine name.
    QString name;
    if (previous.agent && !previous.agent->isEmpty())
        name = *previous.agent;
    else if (previous.engine == current.engine && !current.agent)
        name = previous.accountLabel;
    else
        name = EngineStyle(previous.engine).name;
    return L("来自 {0}", name);
}

bool wantsBar(const Transcript::HandoffChain &chain)
{
    return chain.chainMode || chain.segments.size() > 1;
}

qint64 shownForMs()
{
    const double seconds =
        Defaults::shared().number(QStringLiteral("app.handoffChainBarSeconds")).value_or(0);
    // Zero, negative, missing and NaN values all take this branch; 2.5 seconds gives 2500.
    if (!(seconds > 0))
        return 5000;
    // A count of milliseconds that no 64-bit integer holds (infinity
    // included) is no duration: the bar keeps its usual five seconds.
    const double ms = std::floor(seconds * 1000);
    if (!(ms < 9'223'372'036'854'775'807.0))
        return 5000;
    return qint64(ms);
}

QString fromName(const Transcript::Turn::HandoffBanner &banner)
{
    if (banner.fromAgent)
        return *banner.fromAgent;
    return handoffParticipant(banner.fromAccountLabel, banner.fromEngine);
}

QString toName(const Transcript::Turn::HandoffBanner &banner)
{
    if (banner.toAgent)
        return *banner.toAgent;
    return handoffParticipant(banner.toAccountLabel, banner.toEngine);
}

} // namespace handoffchain

HandoffChainBarMemory::HandoffChainBarMemory(QObject *parent) : QObject(parent)
{
    const QVariant stored = Defaults::shared().value(storageKey);
    // Only a stored string list, or a variant list whose entries are all strings, is taken;
    // anything else starts the memory empty.
    if (stored.canConvert<QStringList>() &&
        (stored.typeId() == QMetaType::QStringList || stored.typeId() == QMetaType::QVariantList)) {
        bool allText = true;
        for (const QVariant &v : stored.toList())
            allText = allText && v.typeId() == QMetaType::QString;
        if (allText)
            m_order = stored.toStringList();
    }
    // The set mirrors the list, so membership and eviction order stay in step.
    m_closed = QSet<QString>(m_order.begin(), m_order.end());
}

QString HandoffChainBarMemory::key(const Transcript::HandoffChain &chain)
{
    return chain.logicalId + u'/' + chain.activeSegmentId;
}

bool HandoffChainBarMemory::isClosed(const Transcript::HandoffChain &chain) const
{
    return m_closed.contains(key(chain));
}

void HandoffChainBarMemory::close(const Transcript::HandoffChain &chain)
{
    const QString k = key(chain);
    // Closing a bar that is already closed changes nothing and writes nothing.
    if (m_closed.contains(k))
        return;
    m_closed.insert(k);
    m_order.append(k);
    // With 300 keys stored, closing a 301st bar evicts the oldest key from both list and set
    // before the list is saved.
    while (m_order.size() > limit)
        m_closed.remove(m_order.takeFirst());
    Defaults::shared().set(storageKey, m_order);
    emit closedChanged();
}
