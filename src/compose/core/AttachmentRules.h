#pragma once

#include "model/DraftAttachment.h"
#include "platform/Haptics.h"

#include <QList>
#include <QString>

class QFontMetrics;

// The decisions of the attachment row and the text box's image import,
// without widgets.
namespace attachmentrules {
// Whether `adding` more fit beside `present` in one message (at most 4).
bool admits(qsizetype present, qsizetype adding);
// The add menu takes no choice while an import runs or the message is full.
bool menuEnabled(bool loading, qsizetype present);
// How many photos the photo chooser may take now (1 when already full, so
// the chooser still opens and the import says why nothing fits).
int photoAllowance(qsizetype present);
// The list without every attachment of `id`, others in order.
QList<DraftAttachment> without(const QList<DraftAttachment> &items, const QUuid &id);
// How an import that stopped at a failure ends: attention when something
// was added before it, error when nothing was.
HapticKind failureFeedback(qsizetype addedSinceStart);
// The chip's accessibility label: "移除附件 " followed by the name.
QString chipLabel(const DraftAttachment &item);
// The name shortened in the middle to fit, keeping its start and extension.
QString shownName(const QString &name, const QFontMetrics &metrics, int width);
} // namespace attachmentrules
