#pragma once

#include "model/DraftAttachment.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

// Making the private copies of draft attachments: a picked file copied as
// it is, a photo kept or scaled and re-encoded, each in a folder of its own
// under "Attachments" beside the private records. All of it blocks on disk
// and image work, so callers run it off the main thread. Failures are
// HostErrors with the user's text, or the FileError of the file system.
namespace draftattachment {
inline constexpr qint64 maxBytes = 20'971'520;
inline constexpr int maxCount = 4;
inline constexpr int sendMaxPixels = 2560;
inline constexpr qint64 keepAsIsBytes = 1'500'000;

// What happens to a photo: kept (metadata left out) or re-encoded as JPEG
// within `bound` pixels on its longest side.
struct PhotoPlan
{
    bool keep = false;
    QString extension;
    int bound = sendMaxPixels;
    bool operator==(const PhotoPlan &) const = default;
};
// `format` is the image reader's name of the container ("jpeg", "png", ...);
// a side of 0 is unknown.
PhotoPlan photoPlan(qint64 bytes, const QByteArray &format, int width, int height);

// The folder that holds every attachment's folder.
QString root();
// The folder of one attachment.
QString folder(const QUuid &id);

// Copies a file the user picked.
DraftAttachment document(const QString &path);
// Makes a photo attachment from image bytes (pasted, dropped or picked).
DraftAttachment photo(const QByteArray &data);

// Removes the attachment folders last changed before `before`: copies of
// drafts that ended with the program (a sheet that was closed, a window
// that went away). Nothing outlives a run in this folder: staged messages
// keep copies of their own elsewhere. Returns how many were removed.
int sweep(const QDateTime &before);
} // namespace draftattachment
