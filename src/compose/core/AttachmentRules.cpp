/*
 * Holds small pure rules for the attachment row and the image import. Admission, menu enabling and
 * photo allowance are all measured against `draftattachment::maxCount`.
 */
#include "compose/core/AttachmentRules.h"

#include "compose/core/DraftAttachmentImport.h"
#include "text/Localization.h"

#include <QFontMetrics>

namespace attachmentrules {
bool admits(qsizetype present, qsizetype adding)
{
    // Example with a maximum of 4: 3 present and 1 adding is admitted, while 3 and 2 is not.
    return present + adding <= draftattachment::maxCount;
}

bool menuEnabled(bool loading, qsizetype present)
{
    return !loading && present < draftattachment::maxCount;
}

int photoAllowance(qsizetype present)
{
    // Example with a maximum of 4: 1 present gives 3, and 4 or more present gives 1, never 0 or a
    // negative.
    return present >= draftattachment::maxCount ? 1 : int(draftattachment::maxCount - present);
}

QList<DraftAttachment> without(const QList<DraftAttachment> &items, const QUuid &id)
{
    QList<DraftAttachment> kept;
    for (const DraftAttachment &item : items)
        if (item.id != id)
            kept.append(item);
    return kept;
}

HapticKind failureFeedback(qsizetype addedSinceStart)
{
    // Any count above zero means part of the import succeeded.
    return addedSinceStart > 0 ? HapticKind::attention : HapticKind::error;
}

QString chipLabel(const DraftAttachment &item)
{
    return L("移除附件 ") + item.name;
}

QString shownName(const QString &name, const QFontMetrics &metrics, int width)
{
    return metrics.elidedText(name, Qt::ElideMiddle, width);
}
} // namespace attachmentrules
