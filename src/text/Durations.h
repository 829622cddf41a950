#pragma once

#include <QString>

// How long a run took, in the user's language: "{0} 秒" below a minute,
// "{0} 分 {1} 秒" below an hour, "{0} 小时 {1} 分" from an hour on. The
// seconds are cut to a whole number; a negative duration reads as 0 seconds
// and a value that is not finite as well, so a clock step never shows a
// nonsense text.
QString formatRunDuration(double seconds);
