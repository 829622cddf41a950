#pragma once

#include <QByteArray>
#include <QTemporaryDir>
#include <array>

// Points the home and data folders of this process at a fresh temporary
// folder for the lifetime of the value, and puts the previous ones back after.
// The workspace keeps files there (offline copies of session lists, outbox
// records); a test that shared them with other tests or earlier runs would
// read what they left behind. Declare it before anything that reads a path.
class TemporaryHome final
{
public:
    TemporaryHome()
    {
        for (Saved &saved : m_saved) {
            saved.set = qEnvironmentVariableIsSet(saved.name);
            saved.value = qgetenv(saved.name);
        }
        const QByteArray root = m_dir.path().toUtf8();
        qputenv("HOME", root);
        qputenv("XDG_DATA_HOME", root + "/data");
        qputenv("XDG_CONFIG_HOME", root + "/config");
        qputenv("XDG_CACHE_HOME", root + "/cache");
    }
    ~TemporaryHome()
    {
        for (const Saved &saved : m_saved)
            saved.set ? qputenv(saved.name, saved.value) : qunsetenv(saved.name);
    }
    TemporaryHome(const TemporaryHome &) = delete;
    TemporaryHome &operator=(const TemporaryHome &) = delete;

    QString path() const { return m_dir.path(); }

private:
    struct Saved
    {
        const char *name;
        bool set = false;
        QByteArray value;
    };
    QTemporaryDir m_dir;
    std::array<Saved, 4> m_saved{{{"HOME"}, {"XDG_DATA_HOME"}, {"XDG_CONFIG_HOME"}, {"XDG_CACHE_HOME"}}};
};
