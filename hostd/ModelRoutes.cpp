/*
 * Serves a fixed demo model catalogue through GET models and lets tests shape the next answers
 * through PUT models/settings. Both routes share one static ModelSettings under its mutex. The PUT
 * overwrites every field. Each GET may consume one pending failure; otherwise it filters the
 * catalogue and adds the flags. catalogModels rebuilds the catalogue from choice entries on every
 * call.
 */
#include "HostServer.h"
#include "HostState.h"
#include "Routes.h"

#include <QJsonArray>
#include <QMutex>
#include <QMutexLocker>
#include <QSet>

namespace {
// What tests may change about the next model lists: models taken out, a list
// the host could not refresh, loads that fail, the selection the host applies
// and the trust hints.
struct ModelSettings
{
    // Guards every field, and both routes hold it for their whole body.
    QMutex mutex;
    QSet<QString> removed;
    bool stale = false;
    // The number of GETs still to fail; each failing GET uses one up.
    int failures = 0;
    QJsonObject selection;
    bool complete = true;
    QString note = QStringLiteral("cliKnown");
};

ModelSettings &settings()
{
    static ModelSettings shared;
    return shared;
}

// Keys in extra are inserted after the base keys, so one with the same name replaces it.
QJsonObject choice(const QString &value, const QString &name, const QStringList &efforts, bool adaptive,
                   bool off, const QJsonObject &extra = {})
{
    QJsonObject object{{QStringLiteral("value"), value},
                       {QStringLiteral("name"), name},
                       {QStringLiteral("efforts"), QJsonArray::fromStringList(efforts)},
                       {QStringLiteral("adaptive"), adaptive},
                       {QStringLiteral("off"), off}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        object.insert(it.key(), it.value());
    return object;
}

// The demo engine's models: its own default, two grouped families (one with
// an identifier per effort) and one model of an API service.
QJsonArray catalogModels()
{
    const QStringList levels{QStringLiteral("low"), QStringLiteral("medium"), QStringLiteral("high")};
    return QJsonArray{
        choice(QStringLiteral("default"), QStringLiteral("CLI default"), {}, false, false),
        choice(QStringLiteral("atlas-2"), QStringLiteral("Atlas 2 (High)"),
               levels + QStringList{QStringLiteral("xhigh")}, true, true,
               {{QStringLiteral("group"), QStringLiteral("Atlas")}}),
        choice(QStringLiteral("atlas-2-mini"), QStringLiteral("Atlas 2 Mini"),
               {QStringLiteral("low"), QStringLiteral("medium")}, false, true,
               {{QStringLiteral("group"), QStringLiteral("Atlas")}}),
        choice(
            QStringLiteral("brisk"), QStringLiteral("Brisk-high"), levels, false, false,
            {{QStringLiteral("group"), QStringLiteral("Brisk")},
             {QStringLiteral("ids"), QJsonObject{{QStringLiteral("low"), QStringLiteral("brisk-low")},
                                                 {QStringLiteral("medium"), QStringLiteral("brisk-medium")},
                                                 {QStringLiteral("high"), QStringLiteral("brisk-high")}}}}),
        choice(QStringLiteral("api-3fa2/cedar-chat"), QStringLiteral("cedar-chat"), {}, false, false,
               {{QStringLiteral("source"), QStringLiteral("api")},
                {QStringLiteral("vendor"), QStringLiteral("cedar")}}),
    };
}
} // namespace

// The model list of an account: GET models?account[&session][&refresh=1].
// With test hooks on, PUT models/settings changes what the next lists say.
void registerModelRoutes(HostServer &server, HostState &)
{
    server.route("GET", QStringLiteral("models"), [](const HostRequest &request, const QStringList &) {
        // An absent or empty account is a 400. session and refresh are not read here, and the
        // account's value does not change the list.
        if (request.param(QStringLiteral("account")).value_or(QString()).isEmpty())
            return HostResponse::error(400, QStringLiteral("account is required"));
        ModelSettings &held = settings();
        QMutexLocker lock(&held.mutex);
        // Pending failures are consumed before anything else: with failures 2, the next two GETs
        // get 409 and the third returns the list.
        if (held.failures > 0) {
            --held.failures;
            return HostResponse::error(409, QStringLiteral("模型列表暂时读不到"));
        }
        QJsonArray models;
        // Removal matches the whole value, so removing atlas-2 still leaves atlas-2-mini.
        for (const QJsonValue &model : catalogModels())
            if (!held.removed.contains(model.toObject().value(QStringLiteral("value")).toString()))
                models.append(model);
        // selection is always present, as an empty object until a test sets one.
        QJsonObject out{{QStringLiteral("models"), models}, {QStringLiteral("selection"), held.selection}};
        if (held.complete)
            out.insert(QStringLiteral("complete"), true);
        if (held.stale)
            out.insert(QStringLiteral("stale"), true);
        // note is left out only when a test set it to an empty string.
        if (!held.note.isEmpty())
            out.insert(QStringLiteral("note"), held.note);
        return HostResponse::json(out);
    });
    if (!server.config().testHooks)
        return;
    server.route("PUT", QStringLiteral("models/settings"),
                 [](const HostRequest &request, const QStringList &) {
                     const QJsonObject body = request.jsonBody().value_or(QJsonObject());
                     ModelSettings &held = settings();
                     QMutexLocker lock(&held.mutex);
                     // Every field is reset on each PUT. Keys missing from the body fall back to
                     // stale false, failures 0, an empty selection, complete true and note
                     // cliKnown.
                     held.removed.clear();
                     for (const QJsonValue &value : body.value(QStringLiteral("remove")).toArray())
                         held.removed.insert(value.toString());
                     held.stale = body.value(QStringLiteral("stale")).toBool();
                     held.failures = body.value(QStringLiteral("failures")).toInt();
                     held.selection = body.value(QStringLiteral("selection")).toObject();
                     held.complete = body.value(QStringLiteral("complete")).toBool(true);
                     // toString's default applies only when note is absent or not a string, so an
                     // explicit empty string clears it.
                     held.note = body.value(QStringLiteral("note")).toString(QStringLiteral("cliKnown"));
                     return HostResponse::json(QJsonObject{{QStringLiteral("ok"), true}});
                 });
}
