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
class ThreadComposerStore final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ThreadComposerStore)
public:
    explicit ThreadComposerStore(QObject *parent = nullptr);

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
};
