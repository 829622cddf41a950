#pragma once

#include "model/SavedHost.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <exception>
#include <optional>
#include <qcoro/qcorotask.h>

class JsonReader;

// The user's saved hosts and the selected one, kept as JSON in one keychain
// item. Later entries are newer pairings.
struct HostBook
{
    static inline const QString keychainService = QStringLiteral("dev.virurevor.host");
    static inline const QString keychainAccount = QStringLiteral("paired-host");

    QList<SavedHost> hosts;
    std::optional<QString> selected; // the `id` of the selected entry

    HostBook() = default;
    bool operator==(const HostBook &) const = default;

    // The selected entry, else the first; none for an empty book.
    std::optional<SavedHost> current() const;

    // The stored book: empty when there is no item; an item in the older
    // single-pairing form becomes a one-entry book. Throws HostError (locked
    // keychain, an older pairing whose address no longer passes) or the
    // DecodingError of an item that holds neither form.
    static HostBook load();
    // The stored book as `load` gives it, with the keychain asked without
    // waiting on the interface thread. A keychain that is locked, answers
    // late or with an error throws the HostError that isUnreadable() knows.
    static QCoro::Task<HostBook> read();
    // Writes the book to the keychain item. Refuses, with the error `load`
    // gives, to replace an item that does not load: whatever the user had
    // stays there until they deal with it.
    void save() const;
    // Whether `error` is a keychain failure of `load` or `read` (locked, no
    // answer in time, an error): the book itself may be intact and a later
    // try may read it.
    static bool isUnreadable(const std::exception &error);
    static bool isUnreadable(const std::exception_ptr &error);

    // The entries that share `host`'s pairing key, in book order.
    QList<SavedHost> pairing(const SavedHost &host) const;
    // Tells the newest pairing of a host from older ones; none when the host
    // has only one.
    std::optional<QString> pairingNote(const SavedHost &host) const;
    // The entries of `section` that are older pairings of their host, each
    // pairing key once, never the current entry's.
    QList<SavedHost> olderPairings(const RouteSection &section) const;
    // The host's label, how `routes` reaches it now and its pairing note.
    QString connectionTitle(const SavedHost &host, const RelayRouteView &routes) const;
    QString menuTitle(const SavedHost &host) const;
    // The host picker's choices grouped by host label; a relayed host gives
    // one choice, held by its current or newest entry.
    QList<RouteSection> routeSections() const;

    // "relay:<hostID>" for a relayed entry, else the entry's `id`.
    static QString pairingKey(const SavedHost &host);

    static HostBook fromJson(const JsonReader &json);
    QJsonObject toJson() const;

private:
    // The book in a stored item's bytes, in either form.
    static HostBook decodeItem(const QByteArray &data);
    static HostBook loadItem();
    QStringList pairings(const SavedHost &like) const;
};
