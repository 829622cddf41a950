#pragma once

#include "model/DraftAttachment.h"

#include <QList>
#include <QObject>
#include <QString>
#include <optional>

// What one draft holds, owned by the screen that writes it (a conversation's
// composer, the new-conversation sheet): the text, the attachments, whether
// an import is running and the error line. The text box, the attachment row
// and the composer all read and write the owner's one copy through it.
class DraftState final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DraftState)
public:
    explicit DraftState(QObject *parent = nullptr) : QObject(parent) {}

    const QString &text() const { return m_text; }
    const QList<DraftAttachment> &attachments() const { return m_attachments; }
    bool loading() const { return m_loading; }
    const std::optional<QString> &error() const { return m_error; }

    void setText(const QString &text);
    void setAttachments(const QList<DraftAttachment> &attachments);
    void setLoading(bool loading);
    void setError(const std::optional<QString> &error);

signals:
    void textChanged();
    void attachmentsChanged();
    void loadingChanged();
    void errorChanged();

private:
    QString m_text;
    QList<DraftAttachment> m_attachments;
    bool m_loading = false;
    std::optional<QString> m_error;
};
