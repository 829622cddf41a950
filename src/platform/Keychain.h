#pragma once

#include "platform/UserError.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <chrono>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

// A keychain item could not be read or written (store locked, refused,
// unavailable). The message is technical; callers map it to their own text.
class KeychainError : public UserError
{
public:
    enum class Kind
    {
        unavailable,
        denied,
        failed
    };
    KeychainError(Kind kind, QString detail) : UserError(std::move(detail)), m_kind(kind) {}
    Kind kind() const noexcept { return m_kind; }

private:
    Kind m_kind;
};

// Tells the window what the store is doing beyond one call: which store this
// run uses once it is known, and writes that failed or got no answer and are
// being tried again.
class KeychainSignals final : public QObject
{
    Q_OBJECT
signals:
    void changed();
};

// Secrets by service and account, like generic-password items. `get` returns
// no value for a missing item; every other failure throws KeychainError.
//
// A store on this computer (memory, private files) answers every call at
// once. The Secret Service answers over the session bus when it answers, so
// nothing on the interface thread waits for it: `read` asks it in a
// coroutine, and the calls that answer at once (`get`, `set`, `remove`) work
// on what this run has read or written. A `get` of an item not read yet
// throws KeychainError (unavailable) and asks for the item in the
// background; `set` and `remove` take effect for `get` at once and reach the
// service as soon as it answers, tried again until it takes them.
class Keychain
{
public:
    virtual ~Keychain() = default;
    virtual std::optional<QByteArray> get(const QString &service, const QString &account) = 0;
    virtual void set(const QString &service, const QString &account, const QByteArray &secret) = 0;
    // Deleting a missing item is not an error.
    virtual void remove(const QString &service, const QString &account) = 0;
    // The item as the store has it, without blocking the caller's thread;
    // later `get`s of it answer at once. Throws KeychainError; one that did
    // not answer in time throws `unavailable`, and its answer is still taken
    // when it comes. A store that answers at once gives `get`.
    virtual QCoro::Task<std::optional<QByteArray>> read(QString service, QString account);
    // Ends once the store this run uses is known (at once for most stores).
    virtual QCoro::Task<> opened();
    // Writes that failed or got no answer and are being tried again: a
    // technical detail of the latest one; none while everything is written.
    virtual std::optional<QString> trouble() const { return std::nullopt; }
    // Whether changes made in this run have not reached the store yet (on
    // their way or waiting to be tried again). notifier() tells when it
    // turns false.
    virtual bool writing() const { return false; }
    // Tells of changes of trouble() and privateFileFolder(); none for a store
    // whose answers never change.
    virtual KeychainSignals *notifier() { return nullptr; }
    // The folder where this store keeps secrets as private files (no Secret
    // Service on the session bus); none for a store that keeps them
    // elsewhere, or while the store is not known yet. What the user is told
    // in every run that uses it, and what diagnostics show.
    virtual std::optional<QString> privateFileFolder() const { return std::nullopt; }
    // Whether the store lets the caller in without asking the user. A store
    // that would need to prompt (locked collection) answers false.
    virtual bool interactionAllowed() const { return m_interactionAllowed; }
    virtual void setInteractionAllowed(bool allowed) { m_interactionAllowed = allowed; }

    // The store of the running application: forSession() on the data folder.
    static Keychain &shared();
    // Replaces the store that shared() returns; the caller keeps ownership.
    static Keychain *setShared(Keychain *keychain);

    static std::unique_ptr<Keychain> inMemory();
    // Files of mode 0600 in `folder` (made with mode 0700), each created with
    // its mode, so no secret is ever readable by others, not even briefly.
    static std::unique_ptr<Keychain> privateFiles(const QString &folder);
    // The Secret Service through QtKeychain, whether or not one is there.
    // An answer later than `patience` counts as none for the caller that
    // waits for it (and a write that late as trouble). `formerFolder` is
    // where runs without the service kept private files: an item the
    // service does not hold is read from there and moved into the service,
    // its file removed once the service holds the item; an item the service
    // holds is the item, and its file goes; a removed item leaves both.
    static std::unique_ptr<Keychain>
    secretService(std::chrono::milliseconds patience = std::chrono::seconds(10),
                  const QString &formerFolder = QString());
    // The store of this run, chosen once: the session bus is asked, on a
    // thread of its own, whether a Secret Service is there (running or
    // started on demand); the Secret Service when it is, whatever it answers
    // later, taking over what runs without it kept in `folder`, and private
    // files in `folder` only when there is none. Until the
    // bus has answered, `read` waits and the calls that answer at once throw
    // KeychainError (unavailable). Without a session bus at all (no address
    // in the environment) there is nothing to ask: private files from the
    // start.
    static std::unique_ptr<Keychain>
    forSession(const QString &folder, std::chrono::milliseconds patience = std::chrono::seconds(10));

private:
    bool m_interactionAllowed = true;
};
