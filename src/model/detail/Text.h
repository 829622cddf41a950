#pragma once

#include <QString>
#include <QStringList>

namespace modeltext {
// Splits at `separator` at most once, dropping empty pieces; empty pieces
// before the first kept piece do not use up the split ("/a/b" gives "a", "b";
// "a//b" gives "a", "/b").
QStringList splitOnceDroppingEmpty(const QString &text, QChar separator);
// The first letter of each white-space separated word in upper case, every
// other letter in lower case.
QString capitalized(const QString &text);
// An all lower-case identifier capitalised ("max" -> "Max"); any text that
// already holds a capital stays as written.
QString planLabel(const QString &text);
// " · ": the separator of joined one-line labels.
inline QString joinSeparator()
{
    return QStringLiteral(" \u00B7 ");
}
} // namespace modeltext
