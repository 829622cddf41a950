#include "TestEnvironment.h"

TestEnvironment::TestEnvironment() : m_defaults(Defaults::inMemory()), m_keychain(Keychain::inMemory())
{
    // The translator reads and writes the shared preferences: they are the
    // test's before it is made.
    m_previousDefaults = Defaults::setShared(m_defaults.get());
    m_previousKeychain = Keychain::setShared(m_keychain.get());
    m_localization = std::make_unique<Translator>(QStringLiteral(":/i18n"));
    m_previousLocalization = Translator::setShared(m_localization.get());
}

TestEnvironment::TestEnvironment(Language language) : TestEnvironment()
{
    m_localization->setLanguage(language);
}

TestEnvironment::~TestEnvironment()
{
    Translator::setShared(m_previousLocalization);
    Keychain::setShared(m_previousKeychain);
    Defaults::setShared(m_previousDefaults);
}
