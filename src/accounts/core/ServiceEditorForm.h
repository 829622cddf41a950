#pragma once

#include "model/ModelService.h"

#include <QJsonObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

// What the service editor holds and decides, without widgets: the name and
// a new key being typed, the offered and enabled models, the result of
// reading the models again, and the body of the change.
struct ServiceEditorForm
{
    ModelService service; // as last listed; the editor never changes it
    QString name;
    QString key;
    QStringList known;
    QSet<QString> picked;
    QString filter;
    std::optional<QString> note;
    std::optional<QString> error;
    bool busy = false;
    bool removing = false;

    explicit ServiceEditorForm(ModelService service = {});

    // Each time the sheet shows: the stored name, the known models and the
    // enabled ones; the key, filter, note and error stay.
    void appear();
    // The enabled names in checklist order; the first is the default.
    QStringList ordered() const;
    bool canSave() const;
    // "name" trimmed, "models", "available", and "apiKey" only when a new key
    // was typed (without it the host keeps the stored one).
    QJsonObject saveBody() const;
    // The models read again: a working reply puts the host's names first and
    // keeps the rest, and leaves the ticks alone; a failing one sets `error`.
    void applyRefresh(const ModelServiceProbe &reply);
    // A name typed by hand joins the list once (the checklist ticks it).
    void addTyped(const QString &typedName);

    // "至少启用一个模型。" or "已启用 {0} 个，默认是 {1}。…".
    QString summary() const;
    QString thinkingText() const;
};
