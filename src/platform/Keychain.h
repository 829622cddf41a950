#pragma once

#include "platform/UserError.h"

#include <QByteArray>
#include <QString>
#include <memory>
#include <optional>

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

// Secrets by service and account, like generic-password items. `get` returns
// no value for a missing item; every other failure throws KeychainError.
class Keychain
{
public:
    virtual ~Keychain() = default;
    virtual std::optional<QByteArray> get(const QString &service, const QString &account) = 0;
    virtual void set(const QString &service, const QString &account, const QByteArray &secret) = 0;
    // Deleting a missing item is not an error.
    virtual void remove(const QString &service, const QString &account) = 0;
    // Whether the store lets the caller in without asking the user. A store
    // that would need to prompt (locked collection) answers false.
    // The folder where this store keeps secrets as private files (no Secret
    // Service answered); none for a store that keeps them elsewhere. What
    // the user is told, once, and what diagnostics show.
    virtual std::optional<QString> privateFileFolder() const { return std::nullopt; }
    virtual bool interactionAllowed() const { return m_interactionAllowed; }
    virtual void setInteractionAllowed(bool allowed) { m_interactionAllowed = allowed; }

    // The store of the running application: the Secret Service where one
    // answers on the session bus, otherwise private files under the data folder.
    static Keychain &shared();
    // Replaces the store that shared() returns; the caller keeps ownership.
    static Keychain *setShared(Keychain *keychain);

    static std::unique_ptr<Keychain> inMemory();
    // Files of mode 0600 in `folder` (made with mode 0700), each created with
    // its mode, so no secret is ever readable by others, not even briefly.
    static std::unique_ptr<Keychain> privateFiles(const QString &folder);
    // The Secret Service through QtKeychain; none when no service answers.
    static std::unique_ptr<Keychain> secretService();

private:
    bool m_interactionAllowed = true;
};
