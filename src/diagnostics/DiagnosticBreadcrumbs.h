#pragma once

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QString>

// One recent diagnostic event. Details are sanitised by the recorder: no
// message text, token, path or host answer is ever kept here.
struct Breadcrumb
{
    QDateTime time;
    QString category;
    QString event;
    QString engine;
    QMap<QString, QString> details;
    bool operator==(const Breadcrumb &) const = default;
};

// The bounded ring of recent diagnostic events that every part records into.
// Safe from any thread.
class DiagnosticBreadcrumbs final
{
public:
    static constexpr qsizetype capacity = 200;

    static DiagnosticBreadcrumbs &shared();

    void record(const QString &category, const QString &event, const QMap<QString, QString> &details = {},
                const QString &engine = {});
    QList<Breadcrumb> snapshot() const;
    void clear();

    // Keeps only safe characters and a bounded length of a detail value.
    static QString sanitize(const QString &value);

private:
    mutable QMutex m_mutex;
    QList<Breadcrumb> m_ring;
    qsizetype m_next = 0;
};
