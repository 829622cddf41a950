#pragma once

#include "model/HostError.h"
#include "platform/Keychain.h"

#include <QRecursiveMutex>
#include <type_traits>
#include <utility>

// Every keychain access that must never prompt the user goes through here:
// the process-wide keychain lock is held for the whole access, and user
// interaction is switched off for its duration and restored afterwards.
class KeychainAccess final
{
public:
    KeychainAccess() = delete;

    // Runs `body` with keychain user interaction disallowed and returns its
    // result, or rethrows its error. When the store cannot tell or change
    // whether it may prompt (locked or unavailable), `body` does not run and
    // a HostError "系统密钥环暂不可用" is thrown.
    template <class Body> static auto withoutInteraction(Body &&body) -> std::invoke_result_t<Body &>
    {
        Scope scope;
        return body();
    }

    // The process-wide lock, made on first use. Recursive, so a body that
    // itself goes through withoutInteraction does not deadlock.
    static QRecursiveMutex &lock();

private:
    // Holds the lock and the previous interaction setting; restores both when
    // it ends, whether the body returned or threw.
    class Scope final
    {
    public:
        Scope();
        ~Scope();
        Scope(const Scope &) = delete;
        Scope &operator=(const Scope &) = delete;

    private:
        Keychain *m_keychain = nullptr;
        bool m_previous = true;
    };
};
