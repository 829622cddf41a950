#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// The notices of the third-party components the application ships or links,
// as the licences sheet shows them. They live in one resource that the
// configure step holds against what the build takes in
// (cmake/ThirdPartyNotices.cmake); scripts/third-party-notices.py writes it.
namespace thirdpartynotices {

struct Component
{
    QString id;
    QString name;
    QString licence; // a short summary, such as "MIT"
    QString package; // the Debian package the notice comes from
    QString version;
    QString notice;    // the package's copyright file as it stands
    QStringList texts; // the common licences the notice refers to
};

struct Notices
{
    QList<Component> components;
    QHash<QString, QString> texts; // full licence texts by name
};

// The document's components in its order; none when the document is not a
// notices document, or when a component lacks a name or a notice, or refers
// to a licence text the document does not hold (a notice pointing at text
// that is not there would be no notice).
std::optional<Notices> parse(const QByteArray &document);

// The notices built into the application.
const Notices &builtIn();

// The line under a component's name: its licence, package and version.
QString summary(const Component &component);
// What the sheet shows for a component: its notice, then each licence text
// it refers to under a heading of its name.
QString fullText(const Notices &notices, const Component &component);

} // namespace thirdpartynotices
