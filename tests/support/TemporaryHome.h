#pragma once

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>
#include <array>

// Points the home and data folders of this process at a fresh temporary
// folder for the lifetime of the value, and puts the previous ones back after.
// The application keeps files there (offline copies of session lists, outbox
// records, the local host's data); a test that shared them with other tests
// or earlier runs would read what they left behind. The proxy variables are
// cleared and the local host's test port is restored at the end. Declare it
// before anything that reads a path.
class TemporaryHome final
{
public:
    TemporaryHome()
    {
        for (Saved &saved : m_saved) {
            saved.set = qEnvironmentVariableIsSet(saved.name);
            saved.value = qgetenv(saved.name);
        }
        const QByteArray root = QFile::encodeName(m_dir.path());
        qputenv("HOME", root);
        qputenv("XDG_DATA_HOME", root + "/.local/share");
        qputenv("XDG_CONFIG_HOME", root + "/.config");
        qputenv("XDG_CACHE_HOME", root + "/.cache");
        for (const char *name : {"https_proxy", "HTTPS_PROXY"})
            qunsetenv(name);
    }
    ~TemporaryHome()
    {
        for (const Saved &saved : m_saved)
            saved.set ? qputenv(saved.name, saved.value) : qunsetenv(saved.name);
    }
    TemporaryHome(const TemporaryHome &) = delete;
    TemporaryHome &operator=(const TemporaryHome &) = delete;

    QString path() const { return m_dir.path(); }
    // The application's own data folder and the local host's pairing token.
    QString support() const { return path() + QStringLiteral("/.local/share/VirureVOR"); }
    QString tokenFile() const { return support() + QStringLiteral("/host-data/pairing-token"); }
    void setPort(int port) { qputenv("VIRUREVOR_HOST_PORT", QByteArray::number(port)); }

private:
    struct Saved
    {
        const char *name;
        bool set = false;
        QByteArray value;
    };
    QTemporaryDir m_dir;
    std::array<Saved, 7> m_saved{{{"HOME"},
                                  {"XDG_DATA_HOME"},
                                  {"XDG_CONFIG_HOME"},
                                  {"XDG_CACHE_HOME"},
                                  {"https_proxy"},
                                  {"HTTPS_PROXY"},
                                  {"VIRUREVOR_HOST_PORT"}}};
};
