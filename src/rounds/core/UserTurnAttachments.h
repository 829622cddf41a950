#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

// The attachment block that a prompt sent with files carries at the end of
// its text: a marker line, then one host path per line. Read back here into
// the text the user sees (other files as link lines) and the images shown as
// photos.
namespace UserTurnAttachments {
extern const QString uploadMarker;
extern const QString leadingMarker;
const QSet<QString> &imageExtensions();

struct Extracted
{
    QString text;
    QStringList images; // file addresses, in order of first appearance
    bool operator==(const Extracted &) const = default;
};

bool isImage(const QString &pathOrAddress);
Extracted extract(const QString &text);
// The text for copying and quoting: link lines and images as "📎 name".
QString readable(const Extracted &extracted);

// Helpers of the path forms the block uses, shared with their tests.
std::optional<QString> removingPercentEncoding(const QString &text);
QString lastPathComponent(const QString &path);
QString pathExtension(const QString &path);
QString fileAddress(const QString &absolutePath);
} // namespace UserTurnAttachments
