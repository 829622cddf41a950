#pragma once

#include <QList>
#include <QMutex>
#include <QMutexLocker>
#include <array>
#include <bit>
#include <memory>

namespace detail {

// The blocks of the closed sections of a growing text, shared by every
// document parsed from it. Records are only ever appended and never move, so
// a document reads the records it counts while a later document of the same
// text appends after them, on any thread.
template <typename Record> class SectionTrail final
{
public:
    SectionTrail() = default;
    Q_DISABLE_COPY_MOVE(SectionTrail)

    // Appends `records` when the trail holds exactly `expectedSize` records,
    // that is when no other document has grown it past the caller's own.
    bool tryAppend(qsizetype expectedSize, QList<Record> &&records)
    {
        QMutexLocker lock(&m_lock);
        if (m_size != expectedSize)
            return false;
        for (Record &record : records) {
            const auto [segment, offset] = place(m_size);
            if (!m_segments[segment])
                m_segments[segment] = std::make_unique<Record[]>(segmentCapacity(segment));
            m_segments[segment][offset] = std::move(record);
            ++m_size;
        }
        return true;
    }

    // A record below the size the reader's document was built with.
    const Record &at(qsizetype index) const
    {
        const auto [segment, offset] = place(index);
        return m_segments[segment][offset];
    }

    qsizetype size() const
    {
        QMutexLocker lock(&m_lock);
        return m_size;
    }

private:
    static constexpr qsizetype firstCapacity = 64;

    static constexpr qsizetype segmentCapacity(qsizetype segment) { return firstCapacity << segment; }

    // Segment s holds the records from 64 * (2^s - 1) on, 64 * 2^s of them.
    static constexpr std::pair<qsizetype, qsizetype> place(qsizetype index)
    {
        const auto scaled = quint64(index / firstCapacity + 1);
        const qsizetype segment = std::bit_width(scaled) - 1;
        return {segment, index - firstCapacity * ((qsizetype(1) << segment) - 1)};
    }

    mutable QMutex m_lock;
    std::array<std::unique_ptr<Record[]>, 40> m_segments;
    qsizetype m_size = 0;
};
} // namespace detail
