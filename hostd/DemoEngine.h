#pragma once

#include <QJsonObject>
#include <QString>
#include <optional>

class HostState;

// The built-in `demo` engine: runs jobs without any real agent, the same way
// every time, so tests and first runs can walk the whole road of a prompt.
//
// A prompt job names (or opens) its conversation, records the user's turn,
// streams a Markdown reply as many small "reply" events (a heading, a list,
// a code block and a table), records the agent's turn with one tool call and
// ends with status "exited". Markers in the prompt text change that:
//
//   [[demo:approval]]  raises a permission request and waits for the answer
//   [[demo:question]]  asks a question and waits for the answer
//   [[demo:long]]      keeps replying (a line every few steps) until stopped
//   [[demo:fail]]      fails after a few pieces of the reply (status "error")
//
// One step lasts VIRUREVOR_DEMO_STEP_MS milliseconds (default 15).
namespace DemoEngine {
// Creates a prompt job for `body` and starts running it. The caller holds
// the state's lock. Returns the job's id.
QString startPromptLocked(HostState &state, const QJsonObject &body);
// Creates a sign-in job that ends after a short while unless stopped.
QString startLoginLocked(HostState &state, const QJsonObject &body);
// The queue of a conversation moves on: when nothing runs and the queue is
// not paused, its first message starts. The caller holds the lock.
void advanceQueueLocked(HostState &state, const QString &account, const QString &session);
// The acceptance evidence of a finished prompt job (hostd/DemoAcceptance.cpp):
// a whole card for a round that exited, a bare one for a failed or stopped one.
QJsonObject acceptanceCard(const QJsonObject &job);
// The diff of one changed file of that round; none for a file it did not change.
std::optional<QJsonObject> acceptanceDiff(const QJsonObject &job, const QString &path);
// The Markdown reply the engine writes for a prompt.
QString replyFor(const QString &prompt);
} // namespace DemoEngine
