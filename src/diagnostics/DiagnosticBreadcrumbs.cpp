/*
 * Keeps the last 200 diagnostic events in a mutex-guarded ring: entries are sanitised before the
 * lock is taken, appended until full, then overwritten oldest first, and snapshot returns them
 * oldest to newest.
 */
#include "diagnostics/DiagnosticBreadcrumbs.h"

DiagnosticBreadcrumbs &DiagnosticBreadcrumbs::shared()
{
    static DiagnosticBreadcrumbs instance;
    return instance;
}

// Keeps letters, digits and the characters . _ - :, replaces every other character with an
// underscore and stops at 80 characters; for example "a b/c" becomes "a_b_c".
QString DiagnosticBreadcrumbs::sanitize(const QString &value)
{
    QString out;
    out.reserve(qMin<qsizetype>(value.size(), 80));
    for (QChar c : value) {
        if (out.size() >= 80)
            break;
        if (c.isLetterOrNumber() || c == u'.' || c == u'_' || c == u'-' || c == u':')
            out += c;
        else
            out += u'_';
    }
    return out;
}

void DiagnosticBreadcrumbs::record(const QString &category, const QString &event,
                                   const QMap<QString, QString> &details, const QString &engine)
{
    Breadcrumb crumb{QDateTime::currentDateTimeUtc(), sanitize(category), sanitize(event), sanitize(engine), {}};
    for (auto it = details.begin(); it != details.end(); ++it)
        crumb.details.insert(sanitize(it.key()), sanitize(it.value()));
    QMutexLocker lock(&m_mutex);
    if (m_ring.size() < capacity) {
        m_ring.append(std::move(crumb));
    } else {
        // Once the ring is full, m_next points at the oldest entry, which the new one replaces.
        m_ring[m_next] = std::move(crumb);
        m_next = (m_next + 1) % capacity;
    }
}

QList<Breadcrumb> DiagnosticBreadcrumbs::snapshot() const
{
    QMutexLocker lock(&m_mutex);
    if (m_ring.size() < capacity)
        return m_ring;
    QList<Breadcrumb> ordered;
    ordered.reserve(capacity);
    // Reading from m_next onward walks the ring in age order; with capacity 200 and m_next 5,
    // indexes 5 to 199 come first, then 0 to 4.
    for (qsizetype i = 0; i < capacity; ++i)
        ordered.append(m_ring.at((m_next + i) % capacity));
    return ordered;
}

void DiagnosticBreadcrumbs::clear()
{
    QMutexLocker lock(&m_mutex);
    m_ring.clear();
    m_next = 0;
}
