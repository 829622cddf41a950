/*
 * Holds one conversation's composer values. Each setter returns early on an equal value, so its
 * signal fires only on a real change. The request identifier starts as a fresh UUID. After
 * trackComposedMessage, a draft change or a change in the attachment id list replaces it, and
 * removeQuote always replaces it; setPicking, setQuotedText and setActionError never do.
 */
#include "timeline/ThreadComposerStore.h"

ThreadComposerStore::ThreadComposerStore(QObject *parent) : QObject(parent) {}

void ThreadComposerStore::setDraft(const QString &draft)
{
    if (m_draft == draft)
        return;
    m_draft = draft;
    if (m_tracking)
        invalidateRequestID();
    emit draftChanged();
}

void ThreadComposerStore::setAttachments(const QList<DraftAttachment> &attachments)
{
    if (m_attachments == attachments)
        return;
    // Only ids are compared: an attachment whose other fields change keeps the identifier, while a
    // reorder does not; for example, [a, b] becoming [b, a] invalidates.
    const bool otherFiles = ids(m_attachments) != ids(attachments);
    m_attachments = attachments;
    if (m_tracking && otherFiles)
        invalidateRequestID();
    emit attachmentsChanged();
}

void ThreadComposerStore::setPicking(bool picking)
{
    if (m_picking == picking)
        return;
    m_picking = picking;
    emit pickingChanged();
}

void ThreadComposerStore::setQuotedText(const std::optional<QString> &quote)
{
    if (m_quotedText == quote)
        return;
    m_quotedText = quote;
    emit quotedTextChanged();
}

void ThreadComposerStore::setActionError(const std::optional<QString> &error)
{
    if (m_actionError == error)
        return;
    m_actionError = error;
    emit actionErrorChanged();
}

QString ThreadComposerStore::requestIDText() const
{
    // The UUID is printed without braces and then upper-cased, for example 8-4-4-4-12 hex groups
    // such as ABCD1234-….
    return m_requestID.toString(QUuid::WithoutBraces).toUpper();
}

void ThreadComposerStore::invalidateRequestID()
{
    m_requestID = QUuid::createUuid();
}

void ThreadComposerStore::trackComposedMessage()
{
    m_tracking = true;
}

void ThreadComposerStore::removeQuote()
{
    setQuotedText(std::nullopt);
    // Invalidates unconditionally, even when tracking is off or no quote was set, because
    // setQuotedText alone never touches the identifier.
    invalidateRequestID();
}

QList<QUuid> ThreadComposerStore::ids(const QList<DraftAttachment> &attachments)
{
    QList<QUuid> out;
    out.reserve(attachments.size());
    for (const DraftAttachment &attachment : attachments)
        out.append(attachment.id);
    return out;
}
