#pragma once

#include <QDateTime>
#include <QFile>
#include <QString>
#include <QTest>

namespace filetimes {
// Sets when the file at `path` was last modified, as if written then.
inline void setModified(const QString &path, const QDateTime &when)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.setFileTime(when, QFileDevice::FileModificationTime));
}
} // namespace filetimes
