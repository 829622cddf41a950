/*
 * Reads and writes a tool call and its nested parts through member tables that pair each JSON key
 * with a field and mark it required or optional. The fromJson and toJson of each type walk the
 * same table, so the two directions stay in step. The tool's table names the nested types as field
 * types, and their own tables below describe their members.
 */
#include "model/TranscriptTool.h"

#include "platform/JsonMembers.h"

namespace {

using Agent = TranscriptTool::Agent;
using Background = TranscriptTool::Background;
using Todo = TranscriptTool::Todo;
using TaskChange = TranscriptTool::TaskChange;
using FileChange = TranscriptTool::FileChange;

// An agent needs only its title; kind and id may be missing.
constexpr auto agentMembers = std::tuple{
    requiredMember("title", &Agent::title),
    optionalMember("kind", &Agent::kind),
    optionalMember("id", &Agent::id),
};

constexpr auto backgroundMembers = std::tuple{
    requiredMember("id", &Background::id),
    requiredMember("title", &Background::title),
};

constexpr auto todoMembers = std::tuple{
    requiredMember("title", &Todo::title),
    requiredMember("status", &Todo::status),
    optionalMember("activeForm", &Todo::activeForm),
};

// Only id is required. Every other field of a task change may be missing on its own, and blockedBy
// and addBlockedBy are separate lists of strings.
constexpr auto taskChangeMembers = std::tuple{
    requiredMember("id", &TaskChange::id),
    optionalMember("title", &TaskChange::title),
    optionalMember("status", &TaskChange::status),
    optionalMember("activeForm", &TaskChange::activeForm),
    optionalMember("owner", &TaskChange::owner),
    optionalMember("blockedBy", &TaskChange::blockedBy),
    optionalMember("addBlockedBy", &TaskChange::addBlockedBy),
};

// Both path and kind must be present for every file change in the list.
constexpr auto fileChangeMembers = std::tuple{
    requiredMember("path", &FileChange::path),
    requiredMember("kind", &FileChange::kind),
};

// id, name and preview are required. Every structured part after them is optional, so a call may
// carry any mix of them.
constexpr auto toolMembers = std::tuple{
    requiredMember("id", &TranscriptTool::id),
    requiredMember("name", &TranscriptTool::name),
    requiredMember("preview", &TranscriptTool::preview),
    optionalMember("result", &TranscriptTool::result),
    optionalMember("state", &TranscriptTool::state),
    optionalMember("file", &TranscriptTool::file),
    optionalMember("skill", &TranscriptTool::skill),
    optionalMember("fileChanges", &TranscriptTool::fileChanges),
    optionalMember("agent", &TranscriptTool::agent),
    optionalMember("todos", &TranscriptTool::todos),
    optionalMember("task", &TranscriptTool::task),
    optionalMember("tasks", &TranscriptTool::tasks),
    optionalMember("background", &TranscriptTool::background),
    optionalMember("closesPlan", &TranscriptTool::closesPlan),
};

} // namespace

Agent Agent::fromJson(const JsonReader &json)
{
    return decodeMembers<Agent>(json, agentMembers);
}

QJsonObject Agent::toJson() const
{
    return encodeMembers(*this, agentMembers);
}

Background Background::fromJson(const JsonReader &json)
{
    return decodeMembers<Background>(json, backgroundMembers);
}

QJsonObject Background::toJson() const
{
    return encodeMembers(*this, backgroundMembers);
}

Todo Todo::fromJson(const JsonReader &json)
{
    return decodeMembers<Todo>(json, todoMembers);
}

QJsonObject Todo::toJson() const
{
    return encodeMembers(*this, todoMembers);
}

TaskChange TaskChange::fromJson(const JsonReader &json)
{
    return decodeMembers<TaskChange>(json, taskChangeMembers);
}

QJsonObject TaskChange::toJson() const
{
    return encodeMembers(*this, taskChangeMembers);
}

FileChange FileChange::fromJson(const JsonReader &json)
{
    return decodeMembers<FileChange>(json, fileChangeMembers);
}

QJsonObject FileChange::toJson() const
{
    return encodeMembers(*this, fileChangeMembers);
}

TranscriptTool TranscriptTool::fromJson(const JsonReader &json)
{
    return decodeMembers<TranscriptTool>(json, toolMembers);
}

// Written with the same table as fromJson above, so a cached call decodes back to the same
// members.
QJsonObject TranscriptTool::toJson() const
{
    return encodeMembers(*this, toolMembers);
}
