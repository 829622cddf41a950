#pragma once

#include "model/DraftAttachment.h"

// The private folders of draft attachments: each attachment's file lives in a
// folder of its own under "Attachments" beside the private records.
namespace DraftAttachmentFiles {
// Deletes the attachment's folder with its files; failures are ignored.
void remove(const DraftAttachment &attachment);
// A fresh copy in a new private folder under a new identifier, with the
// same name and photo flag. Throws FileError, leaving nothing behind.
DraftAttachment restored(const DraftAttachment &from);
} // namespace DraftAttachmentFiles
