#pragma once

#include "host-client/HostClient.h"

#include <QList>
#include <QString>
#include <optional>
#include <qcoro/qcorotask.h>

class JsonReader;

// The host's approval record: pages of logged events, newest first.
namespace approvalrecord {
struct Entry
{
    struct Device
    {
        QString id;
        std::optional<QString> name;
    };
    struct Auth
    {
        QString kind;
        bool verified = false;
    };

    qint64 seq = 0;
    QString at;
    QString event;
    std::optional<QString> decision, result, surface, tool, risk, content, session;
    std::optional<Device> device;
    std::optional<Auth> auth;

    static Entry fromJson(const JsonReader &json);
};

struct Page
{
    QList<Entry> entries;
    bool more = false;
    bool continuous = true;
    static Page fromJson(const JsonReader &json);
};

// "high=1" when filtered, then "before=<seq>" for an older page.
Query query(bool highOnly, std::optional<qint64> before);
QCoro::Task<Page> fetch(HostClient client, bool highOnly, std::optional<qint64> before);

// The label of an entry's header line.
QString label(const Entry &entry);
// The parts of the detail line, joined by " · " (empty: no line).
QString detail(const Entry &entry);

// The state of the record view and how loads change it.
struct State
{
    std::optional<Page> page;
    bool highOnly = false;
    bool loadingMore = false;
    std::optional<QString> error;
};

// A newest page arrived: it replaces what was shown.
void loaded(State &state, Page page);
// A load of the newest page failed (not cancelled): the page stays.
void loadFailed(State &state, const QString &message);
// The cursor of an older page, or none when no older page may be asked for
// now; asking marks the state as loading.
std::optional<qint64> beginMore(State &state);
// An older page arrived for `cursor` under the filter `highOnly` that was on
// when it was asked for: appended only when the filter is the same and the
// shown page still ends with the cursor's entry.
void moreLoaded(State &state, qint64 cursor, bool highOnly, Page page);
void moreFailed(State &state, const QString &message);
} // namespace approvalrecord
