/*
 * Keeps each card's unfinished answers as a local record and deletes old ones. save, read and
 * remove pass the key, together with the shared group name, straight to LocalRecords. sweep does
 * not use LocalRecords: it lists the group's folder on disk and judges each file by its
 * modification time. sweepOnce uses a function-local flag, so only its first call in a process
 * runs the sweep.
 */
#include "approvals/core/ApprovalDrafts.h"

#include "platform/Clock.h"
#include "storage/LocalRecords.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace ApprovalDrafts {
void save(const QString &key, const AnswerState &state)
{
    LocalRecords::save(state.toJson(), group, key);
}

std::optional<AnswerState> read(const QString &key)
{
    return LocalRecords::read<AnswerState>(group, key);
}

void remove(const QString &key)
{
    LocalRecords::remove(group, key);
}

int sweep(const QDateTime &now)
{
    const QDir folder(LocalRecords::root() + u'/' + group);
    // maxAge is 604800 seconds, which is seven days, so a `now` of noon on day 8 gives a cutoff of
    // noon on day 1.
    const QDateTime cutoff = now.addSecs(-qint64(maxAge));
    int removed = 0;
    const QFileInfoList files = folder.entryInfoList({QStringLiteral("*.json")}, QDir::Files);
    for (const QFileInfo &file : files) {
        // Both times are compared in UTC. A file is counted only when QFile::remove reports
        // success, so a delete that fails is not counted.
        if (file.lastModified().toUTC() < cutoff.toUTC() && QFile::remove(file.absoluteFilePath()))
            ++removed;
    }
    return removed;
}

void sweepOnce()
{
    static bool swept = false;
    if (swept)
        return;
    swept = true;
    sweep(Clock::shared().now());
}
} // namespace ApprovalDrafts
