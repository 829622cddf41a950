#pragma once

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <optional>

class JsonReader;
struct ModelCatalog;
struct ModelChoice;

// The chosen model, reasoning effort and thinking mode of a conversation.
// Absent, or a model of "default", means the CLI's own default.
struct ModelSelection
{
    std::optional<QString> model;
    std::optional<QString> effort;
    std::optional<QString> thinking; // "adaptive", "disabled", or passed through

    bool operator==(const ModelSelection &) const = default;

    // The present fields under "model", "effort" and "thinking".
    QMap<QString, QString> json() const;
    QJsonObject toJson() const;
    static ModelSelection fromJson(const JsonReader &json);

    struct Checked;
    // Reconciles the selection with the host's model list; names a model the
    // list no longer offers as `gone`.
    Checked checked(const ModelCatalog &catalog) const;
    // Without the effort and thinking values that `choice` does not offer.
    ModelSelection fitted(const ModelChoice &choice) const;
    struct Row;
    // The entry the selection designates, with the selection rewritten in
    // that entry's terms.
    std::optional<Row> row(const QList<ModelChoice> &models) const;

    // "api-<hex>/<name>" shows as "<name>"; any other name as written.
    static QString displayName(const QString &name);
};

// One model that an account's CLI offers.
struct ModelChoice
{
    QString value; // "default" marks the CLI's own default entry
    QString name;
    QStringList efforts;
    bool adaptive = false;
    bool off = false;
    std::optional<QMap<QString, QString>> ids; // effort -> concrete model id
    std::optional<QString> group;
    std::optional<QString> source;
    std::optional<QString> vendor;

    bool operator==(const ModelChoice &) const = default;
    std::optional<QString> tag() const;
    QJsonObject toJson() const;
    static ModelChoice fromJson(const JsonReader &json);
};

// The host's model list for an account, with the selection it applies and
// how far the list can be trusted.
struct ModelCatalog
{
    QList<ModelChoice> models;
    ModelSelection selection;
    std::optional<bool> complete;
    std::optional<bool> stale;
    std::optional<QString> note; // "cliKnown", "usedHere", or no note

    bool operator==(const ModelCatalog &) const = default;
    QJsonObject toJson() const;
    static ModelCatalog fromJson(const JsonReader &json);
};

struct ModelSelection::Checked
{
    ModelSelection selection;
    std::optional<QString> gone;
};

struct ModelSelection::Row
{
    ModelChoice choice;
    ModelSelection named;
};
