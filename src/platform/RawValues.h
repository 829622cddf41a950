#pragma once

#include <QString>
#include <QStringView>
#include <array>
#include <cstddef>
#include <optional>
#include <string_view>
#include <type_traits>

// An enumeration whose cases are stored or sent as texts keeps one table of
// {case, text} pairs, and both directions read that one table, so the text a
// case is written as and the text it is read back from cannot drift apart.
//
//     constexpr auto kRawValues = rawvalues::table<SessionMark>({
//         {SessionMark::red, u"red"},
//         {SessionMark::orange, u"orange"},
//     });
//     static_assert(rawvalues::covers(kRawValues, allCases));
//
// Reading is exact: letter case matters, nothing is trimmed, and a text that
// names no case gives no case; callers decide what that falls back to.
namespace rawvalues {

template <class E> struct Entry
{
    E value;
    std::u16string_view raw;
};

template <class E, std::size_t N> using Table = std::array<Entry<E>, N>;

// Spells the table's type once, from the enumeration alone.
template <class E, std::size_t N> constexpr Table<E, N> table(const Entry<E> (&entries)[N])
{
    Table<E, N> out{};
    for (std::size_t i = 0; i < N; ++i)
        out[i] = entries[i];
    return out;
}

// No case twice, no text twice, no empty text: each text reads back as the
// one case it was written from.
template <class E, std::size_t N> constexpr bool isOneToOne(const Table<E, N> &table)
{
    for (std::size_t i = 0; i < N; ++i) {
        if (table[i].raw.empty())
            return false;
        for (std::size_t j = i + 1; j < N; ++j) {
            if (table[i].value == table[j].value || table[i].raw == table[j].raw)
                return false;
        }
    }
    return true;
}

// One-to-one, and every case of `all` has its text (a case added to the
// enumeration without one fails to compile where this is asserted).
template <class E, std::size_t N, std::size_t M>
constexpr bool covers(const Table<E, N> &table, const std::array<E, M> &all)
{
    if (N != M || !isOneToOne(table))
        return false;
    for (const E value : all) {
        bool found = false;
        for (const Entry<E> &entry : table)
            found = found || entry.value == value;
        if (!found)
            return false;
    }
    return true;
}

namespace detail {
// The table's own storage, shared rather than copied, as QStringLiteral does.
inline QString text(std::u16string_view raw)
{
    return QString::fromRawData(reinterpret_cast<const QChar *>(raw.data()), qsizetype(raw.size()));
}

template <class E, std::size_t N> const Entry<E> *find(const Table<E, N> &table, E value)
{
    // Tables are mostly written in declaration order: try the value's own
    // slot first, then look through the rest.
    const auto slot = static_cast<std::size_t>(static_cast<std::underlying_type_t<E>>(value));
    if (slot < N && table[slot].value == value)
        return &table[slot];
    for (const Entry<E> &entry : table) {
        if (entry.value == value)
            return &entry;
    }
    return nullptr;
}
} // namespace detail

// The text of `value`; empty for a value the table does not list.
template <class E, std::size_t N> QString rawValue(const Table<E, N> &table, E value)
{
    const Entry<E> *entry = detail::find(table, value);
    return entry ? detail::text(entry->raw) : QString();
}

// The text of `value`, or of `fallback` for a value the table does not list.
template <class E, std::size_t N> QString rawValue(const Table<E, N> &table, E value, E fallback)
{
    const Entry<E> *entry = detail::find(table, value);
    return entry ? detail::text(entry->raw) : rawValue(table, fallback);
}

// The case whose text is exactly `raw`, if any.
template <class E, std::size_t N> std::optional<E> fromRawValue(const Table<E, N> &table, QStringView raw)
{
    for (const Entry<E> &entry : table) {
        if (QStringView(entry.raw.data(), qsizetype(entry.raw.size())) == raw)
            return entry.value;
    }
    return std::nullopt;
}

} // namespace rawvalues
