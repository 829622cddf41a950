#pragma once

#include "model/ModelSelection.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <optional>

// One prompt as the host takes it (a job of kind "prompt"). It stays this
// type from the screen that sends it to the outbox; it becomes JSON only
// where it is written to disk and posted.
struct PromptJob
{
    QString requestId; // upper-case UUID; the host keeps one receipt per request
    QString accountId;
    std::optional<QString> sessionId; // none: the first prompt of a new conversation
    std::optional<QString> cwd;       // the working folder of a new conversation
    QString prompt;
    std::optional<QString> permissionMode; // raw value
    QStringList attachments;               // host identifiers of files already uploaded
    bool liveDesktop = false;              // goes to the live desktop conversation, inline
    std::optional<ModelSelection> selection;
    std::optional<QString> delivery; // "interject" or "queue", into a running round

    bool operator==(const PromptJob &) const = default;

    // The body as posted: "kind" "prompt" with the members that are set;
    // "attachments" only when there are some, "liveTarget" "desktop" with
    // "inline" for the live desktop conversation.
    QJsonObject toJson() const;
};
