#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <any>
#include <optional>

// The last prepared transcripts of the eight most recently opened
// conversations, so that switching back to one is instant; the application
// keeps one for all its conversation screens. Main thread only.
// The thread layer stores its own transcript and prepared-bundle values; the
// cache only keeps them and never looks inside.
class ConversationWarmCache final
{
public:
    static constexpr qsizetype capacity = 8;

    struct Entry
    {
        std::any transcript;
        std::any bundle;
        std::optional<QString> etag;
    };

    // "arch:" for the archive, then "<scope>:<account>:<session>".
    static QString key(const QString &scope, const QString &accountID, const QString &sessionID, bool archived);

    // A hit makes the key the most recently used.
    std::optional<Entry> lookup(const QString &key);
    void store(const QString &key, std::any transcript, std::any bundle, std::optional<QString> etag);
    void clear();
    qsizetype size() const { return m_order.size(); }

private:
    QHash<QString, Entry> m_entries;
    QStringList m_order; // least to most recently used
};
