/*
 * Reads the licence-notices JSON into Notices and formats its entries for display. parse rejects
 * the whole document on the first bad component. builtIn parses the bundled resource once, so it
 * gets either every component or an empty Notices. summary and fullText read a Component back out;
 * fullText looks its licence texts up by name in Notices.texts.
 */
#include "app/ThirdPartyNotices.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace thirdpartynotices {

std::optional<Notices> parse(const QByteArray &document)
{
    QJsonParseError error{};
    const QJsonDocument json = QJsonDocument::fromJson(document, &error);
    // A parse error, a root that is not an object, or a missing components array yields nullopt. A
    // missing texts object becomes an empty table.
    if (error.error != QJsonParseError::NoError || !json.isObject())
        return std::nullopt;
    const QJsonObject root = json.object();
    if (!root.value(QLatin1String("components")).isArray())
        return std::nullopt;
    Notices notices;
    const QJsonObject texts = root.value(QLatin1String("texts")).toObject();
    for (auto it = texts.begin(); it != texts.end(); ++it)
        notices.texts.insert(it.key(), it.value().toString());
    // Entries that are not objects read as empty objects and so fail the name check below; missing
    // fields read as empty strings.
    for (const QJsonValue &value : root.value(QLatin1String("components")).toArray()) {
        const QJsonObject object = value.toObject();
        Component component;
        component.id = object.value(QLatin1String("id")).toString();
        component.name = object.value(QLatin1String("name")).toString();
        component.licence = object.value(QLatin1String("licence")).toString();
        component.package = object.value(QLatin1String("package")).toString();
        component.version = object.value(QLatin1String("version")).toString();
        component.notice = object.value(QLatin1String("notice")).toString();
        for (const QJsonValue &text : object.value(QLatin1String("texts")).toArray())
            component.texts.append(text.toString());
        // A name or notice of whitespace only counts as missing. Each referenced licence text must
        // exist and not be blank, so one bad entry discards the whole document.
        if (component.name.trimmed().isEmpty() || component.notice.trimmed().isEmpty())
            return std::nullopt;
        for (const QString &text : component.texts)
            if (notices.texts.value(text).trimmed().isEmpty())
                return std::nullopt;
        notices.components.append(component);
    }
    return notices;
}

const Notices &builtIn()
{
    // Built on the first call only. A missing resource or an invalid document gives an empty
    // Notices, not an error.
    static const Notices notices = [] {
        QFile file(QStringLiteral(":/licenses/third-party-notices.json"));
        if (!file.open(QIODevice::ReadOnly))
            return Notices();
        return parse(file.readAll()).value_or(Notices());
    }();
    return notices;
}

QString summary(const Component &component)
{
    QStringList parts;
    // Example: licence MIT, package libfoo and version 1.2 give "MIT · libfoo 1.2". An empty part
    // is dropped along with its separator.
    if (!component.licence.isEmpty())
        parts << component.licence;
    if (!component.package.isEmpty())
        parts << (component.version.isEmpty() ? component.package
                                              : component.package + u' ' + component.version);
    return parts.join(QStringLiteral(" · "));
}

QString fullText(const Notices &notices, const Component &component)
{
    // Each referenced text follows under a dashed heading with its name, after blank lines. Texts
    // are trimmed, and the result ends in one newline.
    QString text = component.notice.trimmed();
    for (const QString &name : component.texts) {
        text += QStringLiteral("\n\n\n——— ") + name + QStringLiteral(" ———\n\n");
        text += notices.texts.value(name).trimmed();
    }
    return text + u'\n';
}

} // namespace thirdpartynotices
