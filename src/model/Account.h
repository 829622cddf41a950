#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

class JsonReader;
struct HostInfo;

// The display names of the agents, by engine identifier (absent counts as
// "claude"; unknown engines are named Claude by both tables).
namespace AgentNames {
QString product(const std::optional<QString> &engine);
QString shortName(const std::optional<QString> &engine);
} // namespace AgentNames

// An all lower-case plan identifier capitalised ("max" -> "Max"); a text
// that already holds a capital stays as written.
QString planLabel(const QString &text);

// One account a host can run agents under: a CLI account, or an API account
// served by model services the user added with a key. Decode only.
struct Account
{
    struct Avatar
    {
        std::optional<QString> preset;
        QString version;

        bool operator==(const Avatar &) const = default;
        static Avatar fromJson(const JsonReader &json);
    };

    struct Provider
    {
        QString id;
        QString name;
        std::optional<QString> model;

        bool operator==(const Provider &) const = default;
        static Provider fromJson(const JsonReader &json);
    };

    struct API
    {
        struct Service
        {
            QString id;
            QString name;
            QString presetName;
            QString standard;
            std::optional<QString> preset;
            std::optional<QString> billing;
            QStringList models;
            std::optional<bool> disabled;

            bool operator==(const Service &) const = default;
            static Service fromJson(const JsonReader &json);
        };

        QString service; // "pool" marks the pooled account over all services
        QString preset;
        QString presetName;
        QString standard;
        QStringList models;
        std::optional<QString> runner;
        std::optional<QList<Service>> services;

        bool operator==(const API &) const = default;
        static API fromJson(const JsonReader &json);
    };

    std::optional<QString> engine;
    std::optional<Avatar> avatar;
    std::optional<Provider> provider;
    std::optional<API> api;
    QString id;
    QString label;
    QString configDir;
    bool demo = false;
    bool signedIn = false;
    std::optional<QString> email;
    std::optional<QString> subscriptionType;
    std::optional<QString> planName;
    std::optional<bool> disabled;

    bool operator==(const Account &) const = default;
    static Account fromJson(const JsonReader &json);

    // Engines in listing order; "claude" last.
    static const QStringList &engineOrder();
    // The accounts ordered by engineRank, stably.
    static QList<Account> listed(const QList<Account> &accounts);

    int engineRank() const;
    bool isCodex() const { return engine == u"codex"; }
    bool isAntigravity() const { return engine == u"antigravity"; }
    bool isNonClaude() const { return engine && *engine != u"claude"; }
    bool canDeleteSessions() const { return !engine || *engine == u"claude" || *engine == u"codex"; }
    bool isAPIService() const { return api || provider; }
    QString sourceTag() const { return isAPIService() ? QStringLiteral("API") : QStringLiteral("CLI"); }
    QString engineName() const;
    QString shortEngineName() const;
    bool isDisabled() const { return disabled.value_or(false); }
    std::optional<QString> displayPlan() const;

    // The service that serves `model`: the one whose id is the model's first
    // "/" piece (switched off or not), else the first one not switched off.
    std::optional<API::Service> apiService(const std::optional<QString> &model) const;
    QString apiAgentName(const std::optional<QString> &model) const;
    QString agentName(const std::optional<QString> &model) const;
    std::optional<QString> apiCurrentLine(const std::optional<QString> &model) const;
    // The title of an API account (the pooled one by its localised label),
    // or the label of a CLI account.
    QString apiTitle() const;
    // How the enabled services bill: plan quota, pay as you go, or both.
    QString apiBillingLine() const;
    // The names of the enabled services joined with " · "; none when no
    // service is enabled (never an empty text).
    std::optional<QString> apiServicesLine() const;
    // `title` led by the source tag, unless it already begins with it
    // (a plain, case-sensitive prefix test).
    QString taggedTitle(const QString &title) const;
    // Whether the host can sign this account in on its own computer: a CLI
    // account not yet signed in, not a demonstration, not DeepSeek, on a
    // loaded host that allows remote sign-in and has the engine's tool.
    bool canSignInOnHost(const HostInfo *info) const;
};
