#pragma once

#include "model/ModelService.h"

#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

// What the add sheet holds and decides, without widgets: the chosen vendor
// and standard, the typed key, address and name, the probe's model list and
// the ticks, the consent, and the bodies of the probe and the add.
struct AddServiceForm
{
    QList<ModelServicePreset> presets;
    QString presetID = QStringLiteral("deepseek");
    QString standard = QStringLiteral("anthropic");
    QString baseURL;
    QString key;
    QString name;
    std::optional<ModelServiceProbe> probe;
    QStringList listed;
    QSet<QString> picked;
    QString filter;
    bool consent = false;
    bool busy = false;
    std::optional<QString> error;

    explicit AddServiceForm(QList<ModelServicePreset> presets = {});

    // On first display: a list without the opening preset opens on its first
    // one ("custom" when empty), through the preset change.
    void appear();
    // Another vendor: its first standard, no probe, list, ticks, filter or
    // consent, and no key: a key typed for one vendor never goes to the next.
    void choosePreset(const QString &id);
    // Another standard: no probe, list, ticks or filter; the consent stays.
    void chooseStandard(const QString &value);

    bool isCustom() const { return presetID == u"custom"; }
    // The chosen record; for the custom entry the record "custom" of the list.
    const ModelServicePreset *preset() const;
    bool keyless() const;
    // "anthropic" and "openai" for the custom entry, the vendor's otherwise.
    QStringList standardsOnOffer() const;
    // The typed address for the custom entry, the vendor's for the standard.
    QString url() const;
    // The ticked names in list order; the first is the default.
    QStringList ordered() const;
    bool canProbe() const;
    bool canAdd() const;

    // The request bodies; none while no record is chosen.
    std::optional<QJsonObject> probeBody() const;
    std::optional<QJsonObject> addBody() const;
    // A probe reply: a working key replaces the list and ticks its first
    // model when nothing is ticked.
    void applyProbe(const ModelServiceProbe &reply);
    // A name typed by hand joins the end of the list (once) and is ticked.
    void addTyped(const QString &typedName);
    // "全不选" when every listed model is ticked, else "全选"; and its press.
    QString toggleAllText() const;
    void toggleAll();

    // Texts of the sheet.
    QString title() const;
    QString badgeName() const;
    bool showsStandardTag() const;
    QString consentText() const;
    // "Key 有效…" after a working probe; none otherwise.
    std::optional<QString> probeStatus() const;
    // The host's reason a probe failed ("验证不了" without one); none otherwise.
    std::optional<QString> probeFailure() const;
    QString modelsFooter() const;
    // The presets of each region, in region order, without "custom".
    QList<QPair<QString, QList<ModelServicePreset>>> groupedPresets() const;
};
