#include "model/TranscriptTool.h"

#include "model/detail/Members.h"

using namespace members;

TranscriptTool::Agent TranscriptTool::Agent::decode(const QJsonObject &json)
{
    return Agent{string(json, "title"), optionalString(json, "kind"), optionalString(json, "id")};
}

QJsonObject TranscriptTool::Agent::toJson() const
{
    QJsonObject o{{QStringLiteral("title"), title}};
    put(o, "kind", kind);
    put(o, "id", id);
    return o;
}

TranscriptTool::Background TranscriptTool::Background::decode(const QJsonObject &json)
{
    return Background{string(json, "id"), string(json, "title")};
}

QJsonObject TranscriptTool::Background::toJson() const
{
    return QJsonObject{{QStringLiteral("id"), id}, {QStringLiteral("title"), title}};
}

TranscriptTool::Todo TranscriptTool::Todo::decode(const QJsonObject &json)
{
    return Todo{string(json, "title"), string(json, "status"), optionalString(json, "activeForm")};
}

QJsonObject TranscriptTool::Todo::toJson() const
{
    QJsonObject o{{QStringLiteral("title"), title}, {QStringLiteral("status"), status}};
    put(o, "activeForm", activeForm);
    return o;
}

TranscriptTool::TaskChange TranscriptTool::TaskChange::decode(const QJsonObject &json)
{
    TaskChange t;
    t.id = string(json, "id");
    t.title = optionalString(json, "title");
    t.status = optionalString(json, "status");
    t.activeForm = optionalString(json, "activeForm");
    t.owner = optionalString(json, "owner");
    t.blockedBy = optionalStrings(json, "blockedBy");
    t.addBlockedBy = optionalStrings(json, "addBlockedBy");
    return t;
}

TranscriptTool::TaskChange TranscriptTool::TaskChange::fromJson(const JsonReader &json)
{
    return decodeUnderReader<TaskChange>(json);
}

QJsonObject TranscriptTool::TaskChange::toJson() const
{
    QJsonObject o{{QStringLiteral("id"), id}};
    put(o, "title", title);
    put(o, "status", status);
    put(o, "activeForm", activeForm);
    put(o, "owner", owner);
    putStrings(o, "blockedBy", blockedBy);
    putStrings(o, "addBlockedBy", addBlockedBy);
    return o;
}

TranscriptTool::FileChange TranscriptTool::FileChange::decode(const QJsonObject &json)
{
    return FileChange{string(json, "path"), string(json, "kind")};
}

QJsonObject TranscriptTool::FileChange::toJson() const
{
    return QJsonObject{{QStringLiteral("path"), path}, {QStringLiteral("kind"), kind}};
}

TranscriptTool TranscriptTool::decode(const QJsonObject &json)
{
    TranscriptTool t;
    t.id = string(json, "id");
    t.name = string(json, "name");
    t.preview = string(json, "preview");
    t.result = optionalString(json, "result");
    t.state = optionalString(json, "state");
    t.file = optionalString(json, "file");
    t.skill = optionalString(json, "skill");
    t.fileChanges = optionalRecords(json, "fileChanges", &FileChange::decode);
    t.agent = optionalRecord(json, "agent", &Agent::decode);
    t.todos = optionalRecords(json, "todos", &Todo::decode);
    t.task = optionalRecord(json, "task", &TaskChange::decode);
    t.tasks = optionalRecords(json, "tasks", &TaskChange::decode);
    t.background = optionalRecord(json, "background", &Background::decode);
    t.closesPlan = optionalBoolean(json, "closesPlan");
    return t;
}

TranscriptTool TranscriptTool::fromJson(const JsonReader &json)
{
    return decodeUnderReader<TranscriptTool>(json);
}

QJsonObject TranscriptTool::toJson() const
{
    QJsonObject o{{QStringLiteral("id"), id}, {QStringLiteral("name"), name}, {QStringLiteral("preview"), preview}};
    put(o, "result", result);
    put(o, "state", state);
    put(o, "file", file);
    put(o, "skill", skill);
    putRecords(o, "fileChanges", fileChanges);
    putRecord(o, "agent", agent);
    putRecords(o, "todos", todos);
    putRecord(o, "task", task);
    putRecords(o, "tasks", tasks);
    putRecord(o, "background", background);
    put(o, "closesPlan", closesPlan);
    return o;
}
