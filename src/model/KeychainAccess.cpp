#include "model/KeychainAccess.h"

#include "text/Localization.h"

QRecursiveMutex &KeychainAccess::lock()
{
    static QRecursiveMutex mutex;
    return mutex;
}

KeychainAccess::Scope::Scope()
{
    lock().lock();
    try {
        m_keychain = &Keychain::shared();
        m_previous = m_keychain->interactionAllowed();
        m_keychain->setInteractionAllowed(false);
    } catch (const KeychainError &) {
        lock().unlock();
        throw HostError(L("系统密钥环暂不可用"));
    }
}

KeychainAccess::Scope::~Scope()
{
    try {
        m_keychain->setInteractionAllowed(m_previous);
    } catch (const KeychainError &) {
        // The access itself is over; a store that cannot take the setting
        // back is asked again by the next access, which reads it afresh.
    }
    lock().unlock();
}
