/*
 * Decides whether a text names a web page, and writes export text to disk. Neither throws: failure
 * comes back as no URL, or as false with an error message.
 */
#include "transcript/core/ReadingResource.h"

#include <QSaveFile>

namespace ReadingResource {
std::optional<QUrl> website(const QString &text)
{
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    const QString scheme = url.scheme().toLower();
    if (scheme != u"http" && scheme != u"https")
        return std::nullopt;
    // A text such as "http:foo" parses with a scheme but no host, and is refused.
    if (url.host().isEmpty())
        return std::nullopt;
    return url;
}
} // namespace ReadingResource

bool TextExportFile::write(const QString &path, QString *error) const
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    const QByteArray bytes = text.toUtf8();
    // QSaveFile writes to a temporary file and only a successful commit replaces `path`, so a
    // short write leaves any earlier file as it was.
    if (file.write(bytes) != bytes.size() || !file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}
