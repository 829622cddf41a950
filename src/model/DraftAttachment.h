#pragma once

#include <QString>
#include <QUuid>

// One file or photo attached to an outgoing message: the application's own
// copy of its bytes (`file`, a local path) under an identifier made on this
// computer. A staged message keeps its attachments, so every delivery
// attempt uses the same identifiers.
struct DraftAttachment
{
    QUuid id;
    QString name;
    QString file;
    bool isPhoto = false;

    // The identifier the host keeps the file under: the UUID in lower case.
    QString hostId() const { return id.toString(QUuid::WithoutBraces).toLower(); }

    bool operator==(const DraftAttachment &) const = default;
};
