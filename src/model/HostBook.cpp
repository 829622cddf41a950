/*
 * Keeps the user's saved hosts as one compact JSON item in the system keychain, and derives from
 * its entries the titles and groupings the host screens show. loadItem and read fetch the item's
 * bytes and both hand them to decodeItem, which accepts either the book form or an older single
 * pairing; save checks the existing item with the same decoder before it overwrites anything. A
 * keychain failure while reading becomes a HostError marked temporarily unreachable with one of
 * three fixed texts, and isUnreadable recognises exactly that flag and those texts. The grouping
 * helpers rest on pairingKey: relayed entries of one host ID share a key, while each direct entry
 * keeps its own id.
 */
#include "model/HostBook.h"

#include "model/HostAddress.h"
#include "model/HostError.h"
#include "model/KeychainAccess.h"
#include "platform/JsonMembers.h"
#include "platform/Keychain.h"
#include "text/Localization.h"

#include <QJsonDocument>
#include <QSet>

namespace {
// The texts of a book the keychain did not give: the person is told what
// holds it up while it is asked again.
HostError unreadableError(const KeychainError &error)
{
    // Only the failed kind breaks out of the switch and reaches the generic text below; every text
    // is marked temporarily unreachable so callers know a later try may succeed.
    switch (error.kind()) {
    case KeychainError::Kind::denied:
        return HostError(L("请解锁系统密钥环后重试"), true);
    case KeychainError::Kind::unavailable:
        return HostError(L("系统密钥环没有回应，正在重试…"), true);
    case KeychainError::Kind::failed:
        break;
    }
    return HostError(L("系统密钥环出错，正在重试…"), true);
}

// Must list the same three texts that unreadableError returns; a text added there but not here
// would make isUnreadable miss that failure.
bool isUnreadableText(const QString &message)
{
    return message == L("请解锁系统密钥环后重试") || message == L("系统密钥环没有回应，正在重试…") ||
           message == L("系统密钥环出错，正在重试…");
}

// One member table serves both fromJson and toJson, so both directions use the same keys; "hosts"
// must be present when decoding, while "selected" may be absent.
constexpr auto hostBookMembers = std::tuple{
    requiredMember("hosts", &HostBook::hosts),
    optionalMember("selected", &HostBook::selected),
};

// What the entries of one host label are told apart by: relayed or the
// direct transport's title.
QString kindMarker(const SavedHost &host)
{
    // Every relayed entry gets the same marker whatever route it uses; a direct entry gets its
    // transport title, read with an empty route view.
    if (host.pairing.relay)
        return QStringLiteral("razedu-relay");
    // A direct pairing's title reads no route.
    return hostaddress::transportTitle(host.pairing, RelayRouteView());
}
} // namespace

// A selected id that matches no entry falls back to the first entry, just as having no selection
// does.
std::optional<SavedHost> HostBook::current() const
{
    if (selected) {
        for (const SavedHost &host : hosts) {
            if (host.id() == *selected)
                return host;
        }
    }
    if (hosts.isEmpty())
        return std::nullopt;
    return hosts.first();
}

HostBook HostBook::fromJson(const JsonReader &json)
{
    return decodeMembers<HostBook>(json, hostBookMembers);
}

QJsonObject HostBook::toJson() const
{
    return encodeMembers(*this, hostBookMembers);
}

// Tries the book form first; only a DecodingError falls through to the single-pairing form, and if
// that decode fails too, its error reaches the caller.
HostBook HostBook::decodeItem(const QByteArray &data)
{
    try {
        return decodeJson<HostBook>(data);
    } catch (const DecodingError &) {
        // Not a book: perhaps the single pairing stored before there were
        // several hosts.
    }
    // Normalising can throw HostError when an old stored address no longer passes. The result is
    // wrapped in a one-entry book whose selection is that entry's id, so current() returns it.
    Pairing stored = decodeJson<Pairing>(data);
    // A direct pairing is normalised as if typed again; a relayed one keeps
    // its route address and channel, which normalising would throw away.
    Pairing pairing = stored.relay
                          ? std::move(stored)
                          : hostaddress::pairing(stored.address.toString(QUrl::FullyEncoded), stored.token);
    SavedHost host;
    host.pairing = std::move(pairing);
    HostBook book;
    book.selected = host.id();
    book.hosts.append(std::move(host));
    return book;
}

// A missing item (nullopt) gives an empty book rather than an error; a keychain exception is
// turned into one of the retryable texts.
HostBook HostBook::loadItem()
{
    std::optional<QByteArray> data;
    try {
        data = Keychain::shared().get(keychainService, keychainAccount);
    } catch (const KeychainError &error) {
        throw unreadableError(error);
    }
    if (!data)
        return HostBook();
    return decodeItem(*data);
}

HostBook HostBook::load()
{
    // Runs loadItem inside withoutInteraction, so this synchronous read cannot stop to ask the
    // user.
    return KeychainAccess::withoutInteraction([] { return loadItem(); });
}

QCoro::Task<HostBook> HostBook::read()
{
    // No lock held across the wait: the Secret Service, the only store that
    // makes one wait, never prompts, so there is no interaction to switch off.
    std::optional<QByteArray> data;
    try {
        data = co_await Keychain::shared().read(keychainService, keychainAccount);
    } catch (const KeychainError &error) {
        throw unreadableError(error);
    }
    // Applies the same rules as loadItem: no item gives an empty book, and the bytes go through
    // decodeItem.
    co_return data ? decodeItem(*data) : HostBook();
}

void HostBook::save() const
{
    const QByteArray json = QJsonDocument(toJson()).toJson(QJsonDocument::Compact);
    // The existing item is read and decoded only as a check; if decodeItem throws, the save stops
    // before set is reached. An empty existing item is simply overwritten.
    KeychainAccess::withoutInteraction([&json] {
        Keychain &keychain = Keychain::shared();
        std::optional<QByteArray> existing;
        try {
            // A read failure here becomes a save error whose text differs from the three retryable
            // ones and is not marked temporarily unreachable, so isUnreadable returns false for
            // it.
            existing = keychain.get(keychainService, keychainAccount);
        } catch (const KeychainError &) {
            throw HostError(L("无法保存账号，请解锁系统密钥环后重试"));
        }
        // An item that does not load is the user's only copy of their hosts;
        // the error tells them so instead of an empty book replacing it.
        if (existing && !existing->isEmpty())
            decodeItem(*existing);
        // Reached only when there is no item, the item is empty, or it decodes; set replaces the
        // whole item with the new JSON.
        try {
            keychain.set(keychainService, keychainAccount, json);
        } catch (const KeychainError &) {
            throw HostError(L("无法保存账号，请解锁系统密钥环后重试"));
        }
    });
}

bool HostBook::isUnreadable(const std::exception &error)
{
    // Both the flag and one of the three texts must match; a HostError that is merely temporarily
    // unreachable for another reason does not count.
    const auto *hostError = dynamic_cast<const HostError *>(&error);
    return hostError && hostError->temporarilyUnreachable() && isUnreadableText(hostError->message());
}

bool HostBook::isUnreadable(const std::exception_ptr &error)
{
    // A null pointer and any exception not derived from std::exception give false; the stored
    // exception is rethrown only so that it can be inspected.
    if (!error)
        return false;
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return isUnreadable(e);
    } catch (...) {
    }
    return false;
}

// For example, two relayed entries with hostID "h1" both give "relay:h1" although their ids
// differ; a direct entry groups only with entries that have the same id.
QString HostBook::pairingKey(const SavedHost &host)
{
    if (host.pairing.relay)
        return QStringLiteral("relay:") + host.pairing.relay->hostID;
    return host.id();
}

QList<SavedHost> HostBook::pairing(const SavedHost &host) const
{
    const QString key = pairingKey(host);
    QList<SavedHost> out;
    for (const SavedHost &entry : hosts) {
        if (pairingKey(entry) == key)
            out.append(entry);
    }
    return out;
}

// Collects the distinct pairing keys among entries with the same label and kind marker, ordered by
// each key's last appearance: removing a key before appending it moves a repeated key to the end.
// For entries keyed A, B, A the result is [B, A], so A counts as newest, since later entries are
// newer.
QStringList HostBook::pairings(const SavedHost &like) const
{
    const QString label = like.hostLabel();
    const QString kind = kindMarker(like);
    QStringList keys;
    for (const SavedHost &entry : hosts) {
        if (entry.hostLabel() != label || kindMarker(entry) != kind)
            continue;
        const QString key = pairingKey(entry);
        keys.removeAll(key);
        keys.append(key);
    }
    return keys;
}

// With keys [B, A], A at the last index gets the newest note and B the earlier one; with [C, B,
// A], C gets the numbered note with 1 and B with 2. Fewer than two keys, or a host whose key is
// absent, gives none.
std::optional<QString> HostBook::pairingNote(const SavedHost &host) const
{
    const QStringList keys = pairings(host);
    if (keys.size() < 2)
        return std::nullopt;
    const qsizetype index = keys.indexOf(pairingKey(host));
    if (index < 0)
        return std::nullopt;
    if (index == keys.size() - 1)
        return L("最新配对");
    if (keys.size() == 2)
        return L("较早配对");
    return L("第 {0} 次配对", index + 1);
}

// Keeps one choice per pairing key, and only when its note is not the newest one. The current
// entry's key is still marked seen, so a later choice with that key is skipped as well. The
// comparison depends on pairingNote returning exactly this newest text.
QList<SavedHost> HostBook::olderPairings(const RouteSection &section) const
{
    const std::optional<SavedHost> now = current();
    const std::optional<QString> currentKey = now ? std::optional<QString>(pairingKey(*now)) : std::nullopt;
    const QString newest = L("最新配对");
    QSet<QString> seen;
    QList<SavedHost> out;
    for (const RouteChoice &choice : section.choices) {
        const QString key = pairingKey(choice.host);
        // With no current entry, currentKey is nullopt and never equals a key.
        if (key == currentKey || seen.contains(key)) {
            seen.insert(key);
            continue;
        }
        seen.insert(key);
        const std::optional<QString> note = pairingNote(choice.host);
        if (note && *note != newest)
            out.append(choice.host);
    }
    return out;
}

// For example, label "Desk" with a note gives "Desk · <transport title> · <note>"; with no note,
// the last part is left out.
QString HostBook::connectionTitle(const SavedHost &host, const RelayRouteView &routes) const
{
    QString title = host.hostLabel() + QStringLiteral(" · ") + hostaddress::transportTitle(host.pairing, routes);
    if (const auto note = pairingNote(host))
        title += QStringLiteral(" · ") + *note;
    return title;
}

// Only when another entry with a different id shares the account title does this one get " · #n",
// where n is its 1-based position in the book; the third entry gets "#3". If the id is not found,
// n stays 1.
QString HostBook::menuTitle(const SavedHost &host) const
{
    const QString title = host.accountTitle();
    const QString id = host.id();
    bool shared = false;
    for (const SavedHost &entry : hosts) {
        if (entry.id() != id && entry.accountTitle() == title) {
            shared = true;
            break;
        }
    }
    if (!shared)
        return title;
    qsizetype position = 1;
    for (qsizetype i = 0; i < hosts.size(); ++i) {
        if (hosts.at(i).id() == id) {
            position = i + 1;
            break;
        }
    }
    return title + QStringLiteral(" · #") + QString::number(position);
}

// The first pass picks one representative per relay host ID. A later entry replaces an earlier
// one, so the newest wins, unless the current entry already holds the slot, in which case it is
// kept. The second pass builds sections in order of each label's first appearance. Every direct
// entry adds a choice; a relayed host adds one only at its first entry, filled with the
// representative.
QList<RouteSection> HostBook::routeSections() const
{
    const std::optional<SavedHost> now = current();
    const std::optional<QString> currentID = now ? std::optional<QString>(now->id()) : std::nullopt;
    QHash<QString, SavedHost> representatives;
    for (const SavedHost &entry : hosts) {
        if (!entry.pairing.relay)
            continue;
        const QString hostID = entry.pairing.relay->hostID;
        const auto found = representatives.constFind(hostID);
        if (found != representatives.constEnd() && found->id() == currentID)
            continue;
        representatives.insert(hostID, entry);
    }

    QList<RouteSection> sections;
    QSet<QString> metHostIDs;
    for (const SavedHost &entry : hosts) {
        RouteChoice choice;
        if (!entry.pairing.relay) {
            choice.host = entry;
        } else {
            const QString hostID = entry.pairing.relay->hostID;
            if (metHostIDs.contains(hostID))
                continue;
            metHostIDs.insert(hostID);
            choice.host = representatives.value(hostID);
        }
        // The section is named from the entry met first in book order, while the choice may hold a
        // later representative with a different label.
        const QString name = entry.hostLabel();
        auto section = std::find_if(sections.begin(), sections.end(),
                                    [&name](const RouteSection &s) { return s.name == name; });
        if (section == sections.end()) {
            sections.append(RouteSection{name, {}});
            section = sections.end() - 1;
        }
        section->choices.append(std::move(choice));
    }
    return sections;
}
