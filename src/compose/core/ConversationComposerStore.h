#pragma once

#include "model/DraftAttachment.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>
#include <optional>

// What the user is about to send in one conversation: the draft, attached
// files, the file picker flag, a quoted passage, the last action error and
// the request identifier the next send carries. Each observed value
// notifies only when it really changes. Main thread only.
//
// A store is bound to the conversation it composes for, so that a message
// taken back from the host's queue reaches that conversation's draft even
// when the screen that asked for it has gone by the time the host answers:
// it goes to a store bound to the conversation, or is kept in the private
// records until the next store bound to it takes it in.
class ConversationComposerStore final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ConversationComposerStore)
public:
    explicit ConversationComposerStore(QObject *parent = nullptr);
    ~ConversationComposerStore() override;

    // One conversation's key: the host's context, the account and the
    // conversation.
    static QString conversationKey(const QString &hostContext, const QString &account,
                                   const QString &session);
    // Composes for `conversation` from now on (empty: for none). A text kept
    // for it comes first into the draft at once.
    void bind(const QString &conversation);
    const QString &conversation() const { return m_conversation; }

    // A message taken back from the host's queue: its text first in the
    // draft, then a line feed and the earlier draft, and a new request
    // identifier. `filesLeft`: its files stayed behind, which the action
    // error line says.
    void takeBack(const QString &text, bool filesLeft);
    // The same into the composer of `conversation` wherever it is: a store
    // bound to it, else kept until one is bound.
    static void takeBack(const QString &conversation, const QString &text, bool filesLeft);
    // The draft after a take-back: the taken-back text first, then a line
    // feed and the earlier draft.
    static QString takenBackDraft(const QString &draft, const QString &text);
    // The text kept for a conversation that no store has taken in yet.
    static std::optional<QString> keptDraft(const QString &conversation);

    const QString &draft() const { return m_draft; }
    void setDraft(const QString &draft);
    const QList<DraftAttachment> &attachments() const { return m_attachments; }
    void setAttachments(const QList<DraftAttachment> &attachments);
    bool picking() const { return m_picking; }
    void setPicking(bool picking);
    const std::optional<QString> &quotedText() const { return m_quotedText; }
    void setQuotedText(const std::optional<QString> &quote);
    const std::optional<QString> &actionError() const { return m_actionError; }
    void setActionError(const std::optional<QString> &error);

    // Not observed: a new identifier never redraws anything.
    QUuid requestID() const { return m_requestID; }
    void setRequestID(const QUuid &id) { m_requestID = id; }
    // The identifier as the job record carries it: upper-case hex in groups
    // of 8-4-4-4-12.
    QString requestIDText() const;
    void invalidateRequestID();

    // One identifier per composed message: a new one whenever the draft
    // text or the order or set of attachments changes, so repeated attempts
    // to send one unchanged message carry the same identifier. The quote is
    // the caller's: it invalidates after setting or removing one.
    void trackComposedMessage();
    // Removes the quote as the bar's close button does.
    void removeQuote();

signals:
    void draftChanged();
    void attachmentsChanged();
    void pickingChanged();
    void quotedTextChanged();
    void actionErrorChanged();

private:
    static QList<QUuid> ids(const QList<DraftAttachment> &attachments);

    QString m_draft;
    QList<DraftAttachment> m_attachments;
    bool m_picking = false;
    std::optional<QString> m_quotedText;
    std::optional<QString> m_actionError;
    QUuid m_requestID = QUuid::createUuid();
    bool m_tracking = false;
    QString m_conversation;
};
