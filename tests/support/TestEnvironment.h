#pragma once

#include "platform/Defaults.h"
#include "platform/Keychain.h"
#include "text/Localization.h"

#include <QTemporaryDir>
#include <memory>

// Gives a test its own preferences, keychain and localisation, installed as
// the shared ones for its lifetime and restored afterwards. Translation
// tables come from the source tree's resources.
class TestEnvironment final
{
public:
    TestEnvironment();
    // The same, with the interface in `language`: Language::chinese
    // shows the source texts untranslated, so tests can expect them as
    // written.
    explicit TestEnvironment(Language language);
    ~TestEnvironment();
    TestEnvironment(const TestEnvironment &) = delete;
    TestEnvironment &operator=(const TestEnvironment &) = delete;

    Defaults &defaults() { return *m_defaults; }
    Keychain &keychain() { return *m_keychain; }
    Translator &localization() { return *m_localization; }
    QString tempPath() const { return m_temp.path(); }

private:
    QTemporaryDir m_temp;
    std::unique_ptr<Defaults> m_defaults;
    std::unique_ptr<Keychain> m_keychain;
    std::unique_ptr<Translator> m_localization;
    Defaults *m_previousDefaults;
    Keychain *m_previousKeychain;
    Translator *m_previousLocalization;
};
