#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

class JsonReader;

// The API model services of a host: model vendors the user adds with a key
// of their own, which the host keeps (the keys in its keyring) and offers to
// conversations as one "API 模型" account. No record carries a key.

// One vendor the host offers.
struct ModelServicePreset
{
    QString id; // "custom" stands for a service at an address the user types
    QString name;
    QString region; // "global", "local" or "cn"
    QString note;
    std::optional<QString> anthropic; // endpoint for the Anthropic standard
    std::optional<QString> openai;    // endpoint for the OpenAI standard
    std::optional<QString> balance;
    std::optional<bool> keyless;
    std::optional<QString> billing;

    bool operator==(const ModelServicePreset &) const = default;
    static ModelServicePreset fromJson(const JsonReader &json);

    bool isPlan() const { return billing == u"plan"; }
    bool isKeyless() const { return keyless.value_or(false); }
    // "anthropic" and then "openai", for the endpoints the vendor has.
    QStringList standards() const;
    // The endpoint of "anthropic" for that standard, of "openai" for any other.
    std::optional<QString> address(const QString &standard) const;
};

// One service the user added.
struct ModelService
{
    QString id;
    QString name;
    QString preset;
    QString presetName;
    QString standard;
    QString baseUrl;
    QStringList models; // enabled, the first is the default
    std::optional<QStringList> available;
    bool disabled = false;
    bool hasKey = false;
    std::optional<QString> balance;
    std::optional<bool> thinking;
    std::optional<QString> billing;

    bool operator==(const ModelService &) const = default;
    static ModelService fromJson(const JsonReader &json);

    bool isPlan() const { return billing == u"plan"; }
    // The offered models in their order, then the enabled ones they lack.
    QStringList known() const { return merged(available.value_or(QStringList()), models); }
    // `first` unchanged, then each name of `second` that `first` lacks, in
    // the order of `second` (repeats of `second` stay).
    static QStringList merged(const QStringList &first, const QStringList &second);
};

// The reply of the list request.
struct ModelServiceListing
{
    QList<ModelServicePreset> presets;
    QList<ModelService> services;

    static ModelServiceListing fromJson(const JsonReader &json);
};

// The reply of a probe of a key, or of a stored service's models.
struct ModelServiceProbe
{
    bool ok = false;
    QStringList models; // none when missing
    bool listed = false;
    std::optional<QString> reason;
    std::optional<QString> message;

    static ModelServiceProbe fromJson(const JsonReader &json);
};

// The reply of an add.
struct ModelServiceAdded
{
    ModelService service;
    static ModelServiceAdded fromJson(const JsonReader &json);
};

// The reply of a change, a switch or a removal.
struct ModelServiceChanged
{
    bool ok = false;
    static ModelServiceChanged fromJson(const JsonReader &json);
};
