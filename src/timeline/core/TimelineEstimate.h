#pragma once

#include "rounds/core/ChatTimelineRow.h"

// The height a row is given before its view is first measured: a guess from
// its kind and the length of its text at the column's width. Only rows near
// the viewport are ever measured, so these guesses stand for most of a long
// conversation; they need to be near, not right, since the list keeps what
// the reader reads in place when a guess is replaced by the measured height.
namespace TimelineEstimate {
int height(const ChatTimelineRow &row, int width, double size);
// The lines a text of `characters` wraps into at `width`, for a font of
// `size` points (Chinese and Latin text averaged).
int lines(qsizetype characters, int width, double size);
} // namespace TimelineEstimate
