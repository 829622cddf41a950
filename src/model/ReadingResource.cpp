/*
 * Turns link text from a reply, or a plain path, into a reading resource. Web addresses and files
 * of other machines are kept as written; file links and plain paths are decoded, a trailing line
 * anchor is split off into line, and a relative path is joined to the given folder. Also lists the
 * document extensions the run views preview, and decodes the host's description of a path.
 */
#include "model/ReadingResource.h"

#include "platform/JsonReader.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace {
// Percent-decoding that fails as a whole on a bad escape, as the platform's does.
std::optional<QString> percentDecoded(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    QByteArray out;
    out.reserve(utf8.size());
    for (qsizetype i = 0; i < utf8.size(); ++i) {
        const char c = utf8.at(i);
        if (c != '%') {
            out.append(c);
            continue;
        }
        // A '%' needs two more bytes after it: for "ab%4" the size is 4 and i is 2, so 2 + 2 >= 4
        // and the whole decode fails.
        if (i + 2 >= utf8.size())
            return std::nullopt;
        bool ok = false;
        // toInt alone also accepts forms such as a leading sign ("%+1"), so both bytes are checked
        // to be hex digits as well.
        const int value = utf8.mid(i + 1, 2).toInt(&ok, 16);
        if (!ok || !std::isxdigit(static_cast<unsigned char>(utf8.at(i + 1))) ||
            !std::isxdigit(static_cast<unsigned char>(utf8.at(i + 2))))
            return std::nullopt;
        // value is 0 to 255 here; the raw byte is appended and UTF-8 is rebuilt from the bytes at
        // the end.
        out.append(char(value));
        i += 2;
    }
    // For "%FF" the byte 0xFF becomes U+FFFD, whose UTF-8 differs from the input bytes, so the
    // comparison below rejects it.
    const QString decoded = QString::fromUtf8(out);
    // Bytes that are not UTF-8 do not decode either.
    if (decoded.toUtf8() != out)
        return std::nullopt;
    return decoded;
}

// Keeps exactly one slash at the seam: "/a/" with "/b" gives "/a/b", and "/a" with "b" gives
// "/a/b".
QString joined(const QString &directory, const QString &path)
{
    if (directory.endsWith(u'/'))
        return path.startsWith(u'/') ? directory + path.mid(1) : directory + path;
    return path.startsWith(u'/') ? directory + path : directory + u'/' + path;
}

QString applyDirectory(const QString &path, const std::optional<QString> &directory)
{
    // Absolute and home-relative paths are left as they are, as is any path when no folder is
    // given.
    if (!directory || path.startsWith(u'/') || path.startsWith(u"~/"))
        return path;
    return joined(*directory, path);
}
} // namespace

std::optional<QUrl> ReadingResource::webPage(const QString &link)
{
    // StrictMode rejects malformed text instead of repairing it, and a relative link such as
    // "docs/a.md" is not a web page.
    const QUrl url(link, QUrl::StrictMode);
    if (!url.isValid() || url.isRelative())
        return std::nullopt;
    const QString scheme = url.scheme().toLower();
    if (scheme != u"http" && scheme != u"https")
        return std::nullopt;
    if (url.host().isEmpty())
        return std::nullopt;
    return url;
}

ReadingResource ReadingResource::filePath(const QString &path, const std::optional<QString> &directory)
{
    ReadingResource resource;
    resource.id = QUuid::createUuid();
    resource.path = applyDirectory(path, directory);
    return resource;
}

ReadingResource::ReadingResource(const QString &link, const std::optional<QString> &directory)
    : id(QUuid::createUuid())
{
    // A web link keeps its text as the path and gets no line-anchor parsing.
    if (webPage(link)) {
        path = link;
        return;
    }
    QString working;
    static const QString fileScheme = QStringLiteral("razedufile:");
    const QUrl fileUrl(link, QUrl::StrictMode);
    // A razedufile: link is percent-decoded after the scheme, falling back to the raw rest when
    // decoding fails.
    if (link.startsWith(fileScheme)) {
        const QString rest = link.mid(fileScheme.size());
        working = percentDecoded(rest).value_or(rest);
    } else if (link.startsWith(u"file:") && fileUrl.isValid()) {
        const QString host = fileUrl.host();
        // A file URL naming another machine stays the link as written, with no line.
        if (!host.isEmpty() && host != u"localhost") {
            path = link;
            return;
        }
        // The fragment is put back onto the path text so a "#L12" anchor in a file URL is still
        // found by the anchor match below.
        working = fileUrl.path(QUrl::FullyDecoded);
        if (fileUrl.hasFragment())
            working += u'#' + fileUrl.fragment(QUrl::FullyDecoded);
    } else {
        // A plain path is percent-decoded when it decodes cleanly, otherwise used as written.
        working = percentDecoded(link).value_or(link);
    }

    // Matches only at the end: ":42", ":42:7", "#L42", "#L42-L50" or "#L42-50"; the line is always
    // the first number.
    static const QRegularExpression anchor(QStringLiteral(R"((?::(\d+)(?::\d+)?|#L(\d+)(?:-L?\d+)?)$)"));
    const QRegularExpressionMatch match = anchor.match(working);
    if (match.hasMatch()) {
        // "a.cpp:42:7" fills capture 1 with "42"; "a.cpp#L10-L20" leaves it empty and capture 2
        // gives "10".
        const QString digits = match.captured(1).isEmpty() ? match.captured(2) : match.captured(1);
        bool ok = false;
        const qint64 value = digits.toLongLong(&ok);
        // Digits too long for qint64 fail the conversion, leaving line empty while the anchor is
        // still stripped.
        if (ok)
            line = value;
        working.chop(match.capturedLength(0));
    }
    // The folder is applied only after the anchor is removed, so the anchor never ends up inside
    // the joined path.
    path = applyDirectory(working, directory);
}

const QSet<QString> &OutputDocument::extensions()
{
    // The set is built once, on the first call, and shared after that.
    static const QSet<QString> set = [] {
        QSet<QString> out;
        const QString words =
            QStringLiteral("md markdown txt log csv tsv json pdf html htm doc docx xls xlsx ppt pptx rtf "
                           "pages numbers key png jpg "
                           "jpeg gif svg webp heic avif tiff mp4 m4v mov webm mp3 m4a wav glb usdz");
        for (const QString &word : words.split(u' ', Qt::SkipEmptyParts))
            out.insert(word);
        return out;
    }();
    return set;
}

bool OutputDocument::supports(const QString &name)
{
    // Only the last component counts: in "dir.v2/readme" the name "readme" has no dot, so it is
    // not supported.
    const QString last = name.section(u'/', -1);
    const qsizetype dot = last.lastIndexOf(u'.');
    // Rejects names without a dot, a leading-dot name such as ".md", and a trailing dot such as
    // "a.".
    if (dot <= 0 || dot == last.size() - 1)
        return false;
    // Lower-cased before lookup, so "Report.PDF" matches "pdf".
    return extensions().contains(last.mid(dot + 1).toLower());
}

ResourceInfo ResourceInfo::fromJson(const JsonReader &json)
{
    ResourceInfo info;
    info.path = json.required<QString>("path");
    info.name = json.required<QString>("name");
    info.kind = json.required<QString>("kind");
    info.mime = json.required<QString>("mime");
    info.modifiedAt = json.required<QString>("modifiedAt");
    info.size = json.required<qint64>("size");
    return info;
}
