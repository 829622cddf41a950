#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

// The richer requests of the demo engine, raised one after another by
// markers in the prompt:
//
//   [[demo:command]]    a high-risk command with warnings and marked parts
//   [[demo:edit]]       a file change with its edits and wider scopes
//   [[demo:patch]]      a proposed patch of several files
//   [[demo:plan]]       a plan to approve
//   [[demo:questions]]  single and multiple choice questions and one that
//                       takes only a typed answer
//
// Every request carries the host's digest of what it asks, which a signed
// allow must name.
namespace DemoApprovals {
QList<QJsonObject> forPrompt(const QString &prompt, const QString &cwd);
// The digest of a request: SHA-256 (hex) of its tool, a line feed and its
// raw preview.
QString digest(const QJsonObject &approval);
// One line on how the user answered, for the reply that follows.
QString outcome(const QJsonObject &answered);
} // namespace DemoApprovals
