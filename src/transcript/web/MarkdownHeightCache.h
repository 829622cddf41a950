#pragma once

#include "platform/SharedInstance.h"
#include "ui-kit/Typography.h"

#include <QHash>
#include <QList>
#include <QString>
#include <memory>
#include <optional>

// Heights the reader page measured, so a text shown again starts at its real
// height. Main thread only; at most 512 entries, the oldest key leaves first.
// The heights are the process's, or those of the innermost Scope alive.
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
inline constexpr qsizetype limit = 512;

struct Store;
// Makes an empty store of heights the one the functions above use for as
// long as it lives, and puts back the one before when it ends: what runs in
// the scope starts from nothing measured and leaves the process's heights
// as they were.
class Scope final
{
public:
    Scope();
    ~Scope();

private:
    FreshInstance<Store> m_store;
};
} // namespace MarkdownHeightCache
