#pragma once

#include "model/Job.h"
#include "model/JobApproval.h"
#include "platform/JsonReader.h"

#include <QJsonDocument>
#include <QJsonObject>

// Approvals and jobs for the tests, written as the host sends them: the
// required members are filled in and `extra` adds or replaces the rest.
inline JobApproval approvalFrom(const QJsonObject &extra = {})
{
    QJsonObject json{
        {"id", "a1"}, {"tool", "Bash"}, {"title", "Bash"}, {"preview", "ls"}, {"status", "pending"}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        json.insert(it.key(), it.value());
    return JobApproval::fromJson(JsonReader(json));
}

inline QJsonObject question(const QString &text, bool multi, const QStringList &labels)
{
    QJsonArray options;
    for (const QString &label : labels)
        options.append(QJsonObject{{"label", label}, {"description", label + " detail"}});
    return QJsonObject{{"question", text}, {"multiSelect", multi}, {"options", options}};
}

inline Job jobFrom(const QJsonObject &extra = {})
{
    QJsonObject json{
        {"id", "j1"}, {"accountId", "demo"}, {"kind", "prompt"}, {"status", "running"}, {"log", ""}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        json.insert(it.key(), it.value());
    return Job::fromJson(JsonReader(json));
}
