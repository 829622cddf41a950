/*
 * Holds the focus inbox with its lookup index and the side values shown around it, each setter
 * emitting its own signal. setFocus rebuilds the index on every call, and replaceItem edits a copy
 * and goes through setFocus. An epoch counter, raised by applyFresh, lets applyFetched drop
 * answers of normal fetches begun before a forced fetch succeeded.
 */
#include "workspace/FocusState.h"

FocusState::FocusState(QObject *parent) : QObject(parent) {}

void FocusState::setFocus(std::optional<FocusInbox> focus)
{
    if (m_focus != focus) {
        m_focus = std::move(focus);
        emit focusChanged();
    }
    // The index is rebuilt and announced even when the inbox compared equal, so indexChanged
    // follows every write.
    m_index = m_focus ? std::optional(FocusInboxIndex(*m_focus)) : std::nullopt;
    emit indexChanged();
}

void FocusState::replaceItem(const FocusInboxItem &item)
{
    if (!m_focus)
        return;
    FocusInbox copy = *m_focus;
    auto replaceIn = [&item](QList<FocusInboxItem> &list) {
        for (FocusInboxItem &element : list)
            if (element.id == item.id)
                element = item;
    };
    replaceIn(copy.items);
    // The board, when present, may hold the same card in any of its six sections, so each is
    // searched too.
    if (copy.desk) {
        replaceIn(copy.desk->act);
        replaceIn(copy.desk->read);
        replaceIn(copy.desk->todo);
        replaceIn(copy.desk->running);
        replaceIn(copy.desk->parked);
        replaceIn(copy.desk->settled);
    }
    setFocus(std::move(copy));
}

void FocusState::forgetInbox()
{
    if (m_focus)
        setFocus(std::nullopt);
    m_revision.reset();
}

bool FocusState::applyFetched(int epoch, FocusInbox focus, std::optional<QString> revision)
{
    // Example: a normal fetch begun at epoch 3 answers after applyFresh raised the epoch to 4, so
    // its answer is refused.
    if (epoch != m_freshEpoch)
        return false;
    if (!m_focus || focus != *m_focus)
        setFocus(std::move(focus));
    m_revision = std::move(revision);
    return true;
}

void FocusState::applyFresh(FocusInbox focus)
{
    ++m_freshEpoch;
    m_focus = std::move(focus);
    emit focusChanged();
    m_index = FocusInboxIndex(*m_focus);
    emit indexChanged();
    ++m_freshFetches;
    emit freshFetchesChanged();
    setFreshFailure(std::nullopt);
    m_revision.reset();
}

void FocusState::setFreshFailure(std::optional<QString> failure)
{
    if (m_freshFailure == failure)
        return;
    m_freshFailure = std::move(failure);
    emit freshFailureChanged();
}

void FocusState::setCardError(const QString &id, const QString &message)
{
    m_cardErrors.insert(id, message);
    emit cardErrorsChanged();
}

void FocusState::clearCardError(const QString &id)
{
    if (m_cardErrors.remove(id))
        emit cardErrorsChanged();
}

void FocusState::setToast(std::optional<KitToast> toast)
{
    m_toast = std::move(toast);
    emit toastChanged();
}

void FocusState::setInboxSheetOpen(bool open)
{
    if (m_inboxSheetOpen == open)
        return;
    m_inboxSheetOpen = open;
    emit inboxSheetOpenChanged();
}
