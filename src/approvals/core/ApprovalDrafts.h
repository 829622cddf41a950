#pragma once

#include "approvals/core/ApprovalAnswers.h"

#include <QDateTime>
#include <QString>
#include <optional>

// Unfinished answers of open approval cards, one private record per card in
// the group "answers", so typed answers survive a restart. A draft leaves
// when its approval is settled while its card is on screen; one whose
// approval was settled elsewhere is swept once it is a week old.
namespace ApprovalDrafts {
inline const QString group = QStringLiteral("answers");
inline constexpr double maxAge = 604800; // seconds

// Throws FileError when the record cannot be written.
void save(const QString &key, const AnswerState &state);
// None for a missing, damaged or incomplete draft.
std::optional<AnswerState> read(const QString &key);
void remove(const QString &key);
// Removes drafts last written before `now` minus a week; returns how many.
int sweep(const QDateTime &now);
// The sweep of this run, done once per process (the first card that shows
// asks for it).
void sweepOnce();
} // namespace ApprovalDrafts
