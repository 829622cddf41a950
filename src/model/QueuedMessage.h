#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

class JsonReader;

// A message waiting in a conversation's queue on the host. Decode only.
struct QueuedMessage
{
    QString id;
    QString prompt;
    QString display;
    QString state; // "paused": held until the user resumes
    QString queuedAt;
    QStringList attachments;
    std::optional<QString> error;

    bool operator==(const QueuedMessage &) const = default;
    bool paused() const { return state == u"paused"; }
    static QueuedMessage fromJson(const JsonReader &json);
};
