/*
 * Derives a per-conversation summary from a transcript, collects the links an agent wrote in its
 * replies, and remembers the summary and task plan per scope. The Inspection constructor walks
 * every tool call of every turn once, de-duplicating files and integrations with sets; a later
 * change to a path can mark it deleted or clear that mark, and produced outputs are picked only
 * after the walk. ReplyLink::collect parses each eligible reply with cmark-gfm and keeps each
 * accepted destination once. InspectionMemo::value builds a fresh key, compares it with the one
 * stored for the scope, and recomputes only on a mismatch, holding at most 16 scopes.
 */
#include "runs/core/Inspection.h"

#include "model/ReadingResource.h"
#include "text/Localization.h"

#include <QCryptographicHash>
#include <QUrl>
#include <cmark-gfm.h>

Inspection::Inspection(const std::optional<Transcript> &transcript)
{
    // Without a transcript every list stays empty.
    if (!transcript)
        return;
    QSet<QString> seenPaths;
    QSet<QString> seenIntegrations;
    // The set key joins kind and name, so the same name under two kinds is listed twice, while a
    // repeat of both is dropped.
    auto addIntegration = [&](const QString &kind, const QString &name) {
        const QString key = kind + u':' + name;
        if (seenIntegrations.contains(key))
            return;
        seenIntegrations.insert(key);
        integrations.append({kind, name});
    };
    for (const Transcript::Turn &turn : transcript->turns) {
        for (const TranscriptTool &call : turn.tools) {
            calls.append(call);
            // A call counts as a sub-agent when it carries agent data or is named "Agent" or
            // "Task".
            if (call.agent || call.name == u"Agent" || call.name == u"Task")
                agents.append(call);
            if (call.background)
                background.append(call);

            // File changes count only from calls in the returned or completed state; requested,
            // failed or running calls add no files.
            if (call.state == u"returned" || call.state == u"completed") {
                QList<TranscriptTool::FileChange> changes;
                // A full change list wins; a lone file is treated as a single "update" change.
                if (call.fileChanges)
                    changes = *call.fileChanges;
                else if (call.file)
                    changes.append({*call.file, QStringLiteral("update")});
                for (const TranscriptTool::FileChange &change : std::as_const(changes)) {
                    if (change.path.isEmpty())
                        continue;
                    if (!seenPaths.contains(change.path)) {
                        seenPaths.insert(change.path);
                        files.append(change.path);
                    }
                    // The last change to a path decides: delete then update leaves it not deleted.
                    if (change.kind == u"delete")
                        deleted.insert(change.path);
                    else
                        deleted.remove(change.path);
                }
            }

            if (call.name.startsWith(u"mcp__")) {
                // "mcp__srv__tool__x" splits into four parts and is recorded as "srv · tool__x"; a
                // name with fewer than three parts adds no integration.
                const QStringList parts = call.name.split(QStringLiteral("__"));
                if (parts.size() >= 3) {
                    addIntegration(QStringLiteral("MCP"), parts.at(1) + QStringLiteral(" \u00B7 ") +
                                                              parts.mid(2).join(QStringLiteral("__")));
                    if (parts.at(1).startsWith(u"plugin_"))
                        addIntegration(L("插件 MCP"), parts.at(1));
                }
            }
            if (call.skill) {
                addIntegration(QStringLiteral("Skill"), *call.skill);
                // The namespace is the text before the first colon, e.g. "ns:skill" adds "ns"; a
                // leading colon adds nothing.
                const qsizetype colon = call.skill->indexOf(u':');
                if (colon > 0)
                    addIntegration(L("插件命名空间"), call.skill->left(colon));
            }
        }
    }
    // Outputs are chosen after the walk so a file deleted by any later call is excluded, while
    // first-occurrence order is kept.
    for (const QString &path : std::as_const(files)) {
        if (OutputDocument::supports(path) && !deleted.contains(path))
            outputs.append(path);
    }
}

QList<TranscriptTool> Inspection::backgroundInOrder() const
{
    QList<TranscriptTool> ordered = background;
    // Stable sort with a comparator that only ranks "background" state ahead of others, so each
    // group keeps transcript order.
    std::stable_sort(ordered.begin(), ordered.end(), [](const TranscriptTool &a, const TranscriptTool &b) {
        return a.state == u"background" && b.state != u"background";
    });
    return ordered;
}

namespace {
// The text of a link's first run: its first text or code descendant.
QString firstRunText(cmark_node *link)
{
    // Walks the link's subtree in preorder, skipping the link node itself, and takes the literal
    // of the first text or code node; with none the title is empty.
    cmark_iter *iter = cmark_iter_new(link);
    QString title;
    cmark_event_type event;
    while ((event = cmark_iter_next(iter)) != CMARK_EVENT_DONE) {
        cmark_node *node = cmark_iter_get_node(iter);
        if (event != CMARK_EVENT_ENTER || node == link)
            continue;
        const cmark_node_type type = cmark_node_get_type(node);
        if (type == CMARK_NODE_TEXT || type == CMARK_NODE_CODE) {
            title = QString::fromUtf8(cmark_node_get_literal(node));
            break;
        }
    }
    cmark_iter_free(iter);
    return title;
}

bool accepted(const QString &target)
{
    const QUrl url(target);
    const QString scheme = url.scheme();
    const bool fileLike = scheme.isEmpty() || scheme == u"file" || scheme == u"razedufile";
    if (fileLike) {
        const QString path = scheme.isEmpty() ? QUrl(target).path() : url.path();
        const QString last = path.section(u'/', -1);
        const qsizetype dot = last.lastIndexOf(u'.');
        // A file-like target needs an extension in its last segment: "a.md" passes, while ".env"
        // and "a." do not and fall through to the web-page test.
        if (dot > 0 && dot < last.size() - 1)
            return true;
    }
    return ReadingResource::webPage(target).has_value();
}
} // namespace

QList<ReplyLink> ReplyLink::collect(const QList<Transcript::Turn> &turns)
{
    QList<ReplyLink> out;
    QSet<QString> seen;
    for (const Transcript::Turn &turn : turns) {
        // The "](" check is a cheap filter so that replies without inline link syntax are never
        // parsed.
        if (turn.role != u"assistant" || turn.phase == u"commentary" ||
            !turn.text.contains(QStringLiteral("](")))
            continue;
        const QByteArray utf8 = turn.text.toUtf8();
        cmark_node *document = cmark_parse_document(utf8.constData(), size_t(utf8.size()), CMARK_OPT_DEFAULT);
        if (!document)
            continue;
        cmark_iter *iter = cmark_iter_new(document);
        cmark_event_type event;
        while ((event = cmark_iter_next(iter)) != CMARK_EVENT_DONE) {
            if (event != CMARK_EVENT_ENTER)
                continue;
            cmark_node *node = cmark_iter_get_node(iter);
            const cmark_node_type type = cmark_node_get_type(node);
            if (type != CMARK_NODE_LINK && type != CMARK_NODE_IMAGE)
                continue;
            const char *url = cmark_node_get_url(node);
            const QString target = url ? QString::fromUtf8(url) : QString();
            // `seen` spans all turns, so a destination repeated later keeps the title from its
            // first appearance.
            if (target.isEmpty() || !accepted(target) || seen.contains(target))
                continue;
            seen.insert(target);
            out.append({firstRunText(node), target});
        }
        // Iterator and document are freed for each turn before the next parse.
        cmark_iter_free(iter);
        cmark_node_free(document);
    }
    return out;
}

QString InspectionMemo::key(const Transcript &transcript)
{
    // The digest covers every call's id and state, with separators after each id, each call and
    // each turn, so a call finishing in an early turn changes the key.
    QCryptographicHash states(QCryptographicHash::Sha256);
    for (const Transcript::Turn &turn : transcript.turns) {
        for (const TranscriptTool &tool : turn.tools) {
            states.addData(tool.id.toUtf8());
            states.addData(QByteArrayView("\x1f"));
            states.addData(tool.state.value_or(QString()).toUtf8());
            states.addData(QByteArrayView("\x1e"));
        }
        states.addData(QByteArrayView("\x1d"));
    }
    // An empty transcript gives an empty last-turn id, a tool count of 0 and an empty last state.
    const Transcript::Turn *last = transcript.turns.isEmpty() ? nullptr : &transcript.turns.last();
    QString lastState;
    if (last && !last->tools.isEmpty())
        lastState = last->tools.last().state.value_or(QString());
    const QStringList parts{
        transcript.id,
        transcript.updatedAt.value_or(QString()),
        QString::number(transcript.turns.size()),
        last ? last->id : QString(),
        QString::number(last ? last->tools.size() : 0),
        lastState,
        transcript.taskPlan ? transcript.taskPlan->updatedAt.value_or(QString()) : QString(),
        transcript.taskPlan && transcript.taskPlan->closed ? QStringLiteral("true") : QStringLiteral("false"),
        QString::fromLatin1(states.result().toHex()),
    };
    return parts.join(u'|');
}

const InspectionMemo::Value &InspectionMemo::value(const QString &scope,
                                                   const std::optional<Transcript> &transcript)
{
    // Without a transcript a shared empty value is built once and returned; it is not counted in
    // computations and leaves the scopes untouched.
    if (!transcript) {
        if (!m_emptyMade) {
            m_empty = Value{Inspection(std::nullopt), TaskPlan(std::optional<Transcript>())};
            m_emptyMade = true;
        }
        return m_empty;
    }
    const QString k = key(*transcript);
    auto found = m_entries.find(scope);
    // A stored entry is reused only when its key equals the fresh key.
    if (found != m_entries.end() && found->key == k)
        return found->value;
    ++m_computations;
    Entry entry{k, Value{Inspection(transcript), TaskPlan(transcript)}};
    // A known scope is overwritten in place without moving in m_order, so eviction follows first
    // insertion, not last use.
    if (found != m_entries.end()) {
        *found = std::move(entry);
        return found->value;
    }
    // A handful of hosts and accounts: the oldest scope goes beyond that.
    constexpr qsizetype kScopes = 16;
    // With 16 scopes held, a new scope evicts the oldest, e.g. the 17th removes the first.
    if (m_order.size() >= kScopes)
        m_entries.remove(m_order.takeFirst());
    m_order.append(scope);
    // The returned reference points into the hash, so a later call that inserts or evicts can
    // invalidate it.
    return m_entries.insert(scope, std::move(entry)).value().value;
}

void InspectionMemo::clear()
{
    // The cached empty value is kept; only entries, order and the computation count are reset.
    m_entries.clear();
    m_order.clear();
    m_computations = 0;
}
