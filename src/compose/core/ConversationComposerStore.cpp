/*
 * Holds one conversation's composing state and emits each change signal only when its value really
 * differs. Once tracking is on, the request identifier is renewed whenever the draft text or the
 * attachment id list changes. Each bound store sits in a process-wide list, so the static takeBack
 * can route text to the first store bound to a conversation. With none bound, the text is merged
 * into the local records, or into memory if saving throws, and bind() later reads it, forgets it
 * and takes it into the draft.
 */
#include "compose/core/ConversationComposerStore.h"

#include "platform/JsonReader.h"
#include "platform/UserError.h"
#include "storage/LocalRecords.h"
#include "text/Localization.h"

#include <QHash>
#include <QJsonObject>

namespace {
const QString kKeptGroup = QStringLiteral("taken-back-drafts");

// A text taken back for a conversation that no composer showed.
struct Kept
{
    QString text;
    bool filesLeft = false;

    QJsonObject toJson() const
    {
        return {{QStringLiteral("text"), text}, {QStringLiteral("filesLeft"), filesLeft}};
    }
    static Kept fromJson(const JsonReader &json)
    {
        return {json.required<QString>("text"), json.optional<bool>("filesLeft").value_or(false)};
    }
};

// The stores bound to a conversation, in the order they were bound.
QList<ConversationComposerStore *> &boundStores()
{
    // A function-local static list, in binding order; takeBack uses the first store that matches.
    static QList<ConversationComposerStore *> stores;
    return stores;
}

// Texts the private records could not take: kept for this run at least.
QHash<QString, Kept> &unwritten()
{
    // A fallback kept in memory only, so it is lost when the process ends.
    static QHash<QString, Kept> kept;
    return kept;
}

std::optional<Kept> readKept(const QString &conversation)
{
    // The in-memory entry is checked first: it exists only when the latest save failed, and it
    // already holds any earlier kept text merged in.
    if (const auto it = unwritten().constFind(conversation); it != unwritten().constEnd())
        return *it;
    return LocalRecords::read<Kept>(kKeptGroup, conversation);
}

void forgetKept(const QString &conversation)
{
    // Clears both places so the same text is never taken in twice.
    unwritten().remove(conversation);
    LocalRecords::remove(kKeptGroup, conversation);
}
} // namespace

ConversationComposerStore::ConversationComposerStore(QObject *parent) : QObject(parent) {}

ConversationComposerStore::~ConversationComposerStore()
{
    // Unregisters itself so the static takeBack never reaches a destroyed store.
    boundStores().removeAll(this);
}

void ConversationComposerStore::setDraft(const QString &draft)
{
    if (m_draft == draft)
        return;
    m_draft = draft;
    // Renewed only after trackComposedMessage(); before that, edits keep the identifier.
    if (m_tracking)
        invalidateRequestID();
    emit draftChanged();
}

void ConversationComposerStore::setAttachments(const QList<DraftAttachment> &attachments)
{
    if (m_attachments == attachments)
        return;
    // Compares only the id lists: a reorder or a different set renews the identifier, while other
    // field changes on the same files do not.
    const bool otherFiles = ids(m_attachments) != ids(attachments);
    m_attachments = attachments;
    if (m_tracking && otherFiles)
        invalidateRequestID();
    emit attachmentsChanged();
}

void ConversationComposerStore::setPicking(bool picking)
{
    if (m_picking == picking)
        return;
    m_picking = picking;
    emit pickingChanged();
}

void ConversationComposerStore::setQuotedText(const std::optional<QString> &quote)
{
    if (m_quotedText == quote)
        return;
    m_quotedText = quote;
    emit quotedTextChanged();
}

void ConversationComposerStore::setActionError(const std::optional<QString> &error)
{
    if (m_actionError == error)
        return;
    m_actionError = error;
    emit actionErrorChanged();
}

QString ConversationComposerStore::requestIDText() const
{
    // The formatted UUID, without braces, upper-cased.
    return m_requestID.toString(QUuid::WithoutBraces).toUpper();
}

void ConversationComposerStore::invalidateRequestID()
{
    m_requestID = QUuid::createUuid();
}

void ConversationComposerStore::trackComposedMessage()
{
    m_tracking = true;
}

void ConversationComposerStore::removeQuote()
{
    setQuotedText(std::nullopt);
    // Invalidates explicitly because setQuotedText() does not, since the quote is not tracked.
    invalidateRequestID();
}

QString ConversationComposerStore::conversationKey(const QString &hostContext, const QString &account,
                                             const QString &session)
{
    // Example: ("h", "acc", "s") gives "h\nacc\ns".
    return hostContext + u'\n' + account + u'\n' + session;
}

void ConversationComposerStore::bind(const QString &conversation)
{
    // Rebinding the same key does nothing, so the store keeps its place in the bound list.
    if (conversation == m_conversation)
        return;
    m_conversation = conversation;
    // Removed before the append, so a store appears at most once and moves to the end.
    boundStores().removeAll(this);
    // An empty key unbinds the store and stays out of the list.
    if (conversation.isEmpty())
        return;
    boundStores().append(this);
    if (const std::optional<Kept> kept = readKept(conversation)) {
        // Forgets the kept text before taking it in, so it reaches the draft only once.
        forgetKept(conversation);
        takeBack(kept->text, kept->filesLeft);
    }
}

void ConversationComposerStore::takeBack(const QString &text, bool filesLeft)
{
    setDraft(takenBackDraft(m_draft, text));
    invalidateRequestID();
    // Only sets the error; a take-back with no files left keeps any earlier error.
    if (filesLeft)
        setActionError(L("附件需要重新添加"));
}

QString ConversationComposerStore::takenBackDraft(const QString &draft, const QString &text)
{
    // Example: draft "b" and text "a" give "a\nb"; an empty draft gives just "a".
    return draft.isEmpty() ? text : text + u'\n' + draft;
}

void ConversationComposerStore::takeBack(const QString &conversation, const QString &text, bool filesLeft)
{
    // Only the first bound store of the conversation takes the text.
    for (ConversationComposerStore *store : std::as_const(boundStores())) {
        if (store->m_conversation == conversation) {
            store->takeBack(text, filesLeft);
            return;
        }
    }
    // No composer of the conversation is open: keep the text the way a
    // draft would take it, the newest first.
    Kept kept{text, filesLeft};
    // Example: earlier kept "x", then "y" is taken back, giving "y\nx"; `filesLeft` stays set if
    // either take-back had it.
    if (const std::optional<Kept> earlier = readKept(conversation)) {
        kept.text = takenBackDraft(earlier->text, text);
        kept.filesLeft = filesLeft || earlier->filesLeft;
    }
    try {
        LocalRecords::save(kept, kKeptGroup, conversation);
        // A stale in-memory copy is dropped once the record holds the merged text, so readKept()
        // falls back to the record.
        unwritten().remove(conversation);
    } catch (const FileError &) {
        // Only FileError is caught; the merged text stays in memory, and any other exception
        // propagates.
        unwritten().insert(conversation, kept);
    }
}

std::optional<QString> ConversationComposerStore::keptDraft(const QString &conversation)
{
    if (const std::optional<Kept> kept = readKept(conversation))
        return kept->text;
    return std::nullopt;
}

QList<QUuid> ConversationComposerStore::ids(const QList<DraftAttachment> &attachments)
{
    QList<QUuid> out;
    out.reserve(attachments.size());
    for (const DraftAttachment &attachment : attachments)
        out.append(attachment.id);
    return out;
}
