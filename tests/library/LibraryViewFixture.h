#pragma once

// A workspace on a stand-in host whose session list is answered from a
// fixture, the look of the test, and where the pictures go.

#include "../workspace/HostFixture.h"
#include "PictureChecks.h"
#include "SharedLook.h"
#include "text/Localization.h"

#include <QCoreApplication>
#include <QDir>
#include <QJsonArray>
#include <QWidget>

namespace libraryview {
inline QString renders()
{
    const QString path = QStringLiteral(QT_TESTCASE_BUILDDIR "/../renders/library-views");
    QDir().mkpath(path);
    return QDir(path).absolutePath();
}

// Saves the picture of `widget` for a person to look at and returns it for
// the test to check what it shows.
inline QImage savePicture(QWidget &widget, const QString &name, bool dark)
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    const QString file =
        renders() + u'/' + name + (dark ? QStringLiteral("-dark.png") : QStringLiteral("-light.png"));
    const QPixmap picture = widget.grab();
    if (!picture.save(file))
        qFatal("could not save %s", qPrintable(file));
    return picturechecks::logical(picture);
}

// A conversation of account a1 with a title and a folder.
inline QJsonObject conversation(const QString &id, const QString &title,
                                const QString &cwd = QStringLiteral("/work/app"),
                                const QString &updatedAt = QStringLiteral("2026-01-01T09:30:00Z"))
{
    QJsonObject json = fixtures::conversationJson(id, QStringLiteral("a1"), cwd);
    json.insert("title", title);
    json.insert("updatedAt", updatedAt);
    return json;
}

// The stand-in host answers the session list with `sessions` (and the archived
// and recently deleted lists) for the next `times` syncs.
inline void answerLists(hostfixture::HostFixture &f, const QJsonArray &sessions,
                        const QJsonArray &archived = {}, const QJsonArray &deleted = {}, int times = 50)
{
    f.answerSessions(hostfixture::indexJson(
                         sessions, QJsonObject{{"archivedSessions", archived}, {"recentlyDeleted", deleted}}),
                     times);
}
} // namespace libraryview
