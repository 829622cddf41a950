/*
 * Each setter compares with the stored value and returns early when equal, so its signal fires
 * only on a real change and writing back the same value never notifies readers.
 */
#include "compose/core/DraftState.h"

void DraftState::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    emit textChanged();
}

void DraftState::setAttachments(const QList<DraftAttachment> &attachments)
{
    if (attachments == m_attachments)
        return;
    m_attachments = attachments;
    emit attachmentsChanged();
}

void DraftState::setLoading(bool loading)
{
    if (loading == m_loading)
        return;
    m_loading = loading;
    emit loadingChanged();
}

void DraftState::setError(const std::optional<QString> &error)
{
    if (error == m_error)
        return;
    m_error = error;
    emit errorChanged();
}
