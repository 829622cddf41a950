#pragma once

#include "model/KitToast.h"
#include "model/FocusInbox.h"

#include <QHash>
#include <QObject>
#include <optional>

// What the workspace knows of the focus inbox: the inbox with its lookup
// index, the entity tag of the last normal fetch, the count and failure of
// forced fetches, the cards' own error lines, the undo toast and whether the
// inbox sheet is open. It holds the rules of what a fetch's answer may
// replace; the fetches themselves run in the workspace. Main thread only.
// Every value notifies only when it really changes, except the index (rebuilt
// and announced on every write of the inbox), the toast (a new offer carries
// another card even with the same texts) and a card's error line.
class FocusState final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FocusState)
public:
    explicit FocusState(QObject *parent = nullptr);

    const std::optional<FocusInbox> &focus() const { return m_focus; }
    const std::optional<FocusInboxIndex> &index() const { return m_index; }
    void setFocus(std::optional<FocusInbox> focus);
    // Puts `item` in place of every card with its id, in the item list and
    // in each section of the board.
    void replaceItem(const FocusInboxItem &item);
    // The host's inbox is not this one's any more: the inbox and its tag go.
    void forgetInbox();

    // The entity tag that the next normal fetch sends.
    const std::optional<QString> &revision() const { return m_revision; }
    void setRevision(std::optional<QString> revision) { m_revision = std::move(revision); }
    // Moves on with every forced fetch that succeeds. A normal fetch notes it
    // when it begins and hands it back with its answer.
    int freshEpoch() const { return m_freshEpoch; }
    // The answer of a normal fetch begun at `epoch`. A forced fetch that
    // succeeded since holds a fresher inbox, and the answer is dropped;
    // false then.
    bool applyFetched(int epoch, FocusInbox focus, std::optional<QString> revision);
    // The answer of a forced fetch: always shown and announced, and the tag
    // goes, so the next normal fetch asks for the whole inbox.
    void applyFresh(FocusInbox focus);
    int freshFetches() const { return m_freshFetches; }
    const std::optional<QString> &freshFailure() const { return m_freshFailure; }
    void setFreshFailure(std::optional<QString> failure);

    const QHash<QString, QString> &cardErrors() const { return m_cardErrors; }
    void setCardError(const QString &id, const QString &message);
    void clearCardError(const QString &id);

    const std::optional<KitToast> &toast() const { return m_toast; }
    void setToast(std::optional<KitToast> toast);

    bool inboxSheetOpen() const { return m_inboxSheetOpen; }
    void setInboxSheetOpen(bool open);

signals:
    void focusChanged();
    void indexChanged();
    void freshFetchesChanged();
    void freshFailureChanged();
    void cardErrorsChanged();
    void toastChanged();
    void inboxSheetOpenChanged();

private:
    std::optional<FocusInbox> m_focus;
    std::optional<FocusInboxIndex> m_index;
    std::optional<QString> m_revision;
    int m_freshEpoch = 0;
    int m_freshFetches = 0;
    std::optional<QString> m_freshFailure;
    QHash<QString, QString> m_cardErrors;
    std::optional<KitToast> m_toast;
    bool m_inboxSheetOpen = false;
};
