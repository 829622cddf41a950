#pragma once

#include "ui-kit/Typography.h"

#include <QHash>
#include <QList>
#include <QString>
#include <optional>

// Heights the reader page measured, so a text shown again starts at its real
// height. Main thread only; at most 512 entries, the oldest key leaves first.
namespace MarkdownHeightCache {
struct Key
{
    QString text;
    int size = 0; // the font size in half points
    ReadingTypeface typeface = ReadingTypeface::system;
    bool operator==(const Key &) const = default;
};
inline size_t qHash(const Key &key, size_t seed = 0)
{
    return qHashMulti(seed, key.text, key.size, int(key.typeface));
}
Key key(const QString &text, double size, ReadingTypeface typeface);
std::optional<double> height(const Key &key);
void store(const Key &key, double height);
qsizetype count();
void clearForTesting();
inline constexpr qsizetype limit = 512;
} // namespace MarkdownHeightCache
