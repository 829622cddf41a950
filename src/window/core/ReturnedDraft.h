#pragma once

#include "model/DraftAttachment.h"
#include "outbox/OutboxSender.h"
#include "storage/DraftAttachmentFiles.h"

#include <QList>
#include <QString>
#include <optional>

// A start handed back to the welcome screen: the message, the reason when
// the start failed (none when the user withdrew it) and the files it carried.
struct ReturnedDraft
{
    QString text;
    std::optional<QString> error;
    QList<DraftAttachment> files;
    bool operator==(const ReturnedDraft &) const = default;
};

namespace returneddraft {
// The outbox item of a start, none without an identifier.
inline std::optional<OutboxSender::Item> item(const OutboxSender &outbox, const std::optional<QString> &id)
{
    if (!id)
        return std::nullopt;
    return outbox.item(id);
}

// Removes the copies of the files of a draft that nobody will take.
inline void discard(const ReturnedDraft &draft)
{
    for (const DraftAttachment &file : draft.files)
        DraftAttachmentFiles::remove(file);
}
inline void discard(const std::optional<ReturnedDraft> &draft)
{
    if (draft)
        discard(*draft);
}
} // namespace returneddraft
