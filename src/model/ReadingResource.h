#pragma once

#include <QSet>
#include <QString>
#include <QUrl>
#include <QUuid>
#include <optional>

class JsonReader;

// A file on the host (often with a line) or a web page that a run refers to,
// made from a link as written in a reply or from a plain file path. Every
// constructor makes a fresh identity, so a sheet keyed by the resource is
// presented anew each time.
struct ReadingResource
{
    QUuid id;
    // The absolute host path (or "~/…", or relative when no folder was
    // given); for a web page or a file of another machine: the link as written.
    QString path;
    std::optional<qint64> line;

    // Parses any link text ("razedufile:", "file:", a web address, a plain
    // path with a ":42" or "#L42" line anchor); never fails.
    ReadingResource(const QString &link, const std::optional<QString> &directory);
    // A plain file path known not to be a link: only the folder rule applies.
    static ReadingResource filePath(const QString &path, const std::optional<QString> &directory);

    std::optional<QUrl> webURL() const { return webPage(path); }

    // The link as a URL when its scheme is http or https (any case) and it
    // names a host; otherwise nothing.
    static std::optional<QUrl> webPage(const QString &link);

private:
    ReadingResource() = default;
};

// The file types the run views offer to preview and to open.
namespace OutputDocument {
const QSet<QString> &extensions();
// The lower-cased extension of the last path component is one of `extensions`.
bool supports(const QString &name);
} // namespace OutputDocument

// The host's description of one path from the `files` endpoint.
struct ResourceInfo
{
    QString path;
    QString name;
    QString kind; // "directory", "html", "text", "markdown", or an ordinary file
    QString mime;
    QString modifiedAt;
    qint64 size = 0;

    bool operator==(const ResourceInfo &) const = default;
    static ResourceInfo fromJson(const JsonReader &json);
};
