#pragma once

#include <QString>

// The first `count` characters of `text` as the user sees them (grapheme
// clusters): a cut never falls inside an emoji or a combined letter. The
// whole text when it is that short.
QString firstCharacters(const QString &text, int count);
