/*
 * Splits a prompt's text into what the user sees and the images it carries. extract cuts off the
 * attachment block that follows the last uploadMarker, or a leadingMarker at the very start. It
 * reads each block line as a JSON string literal or a bare path and keeps only absolute paths.
 * Images become file addresses in the images list, and other files become "📎 [name](address)" link
 * lines placed after the body. readable turns the result back into plain text where every link and
 * image reads "📎 name".
 */
#include "rounds/core/UserTurnAttachments.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QUrl>
#include <cctype>

namespace UserTurnAttachments {
// The two leading newlines mean this marker only matches when the block follows some text;
// leadingMarker covers a prompt that is nothing but the block.
const QString uploadMarker = QStringLiteral("\n\n[手机附件：可使用 Read 工具读取以下主机文件]\n");
const QString leadingMarker = QStringLiteral("[手机附件：可使用 Read 工具读取以下主机文件]\n");

namespace {
const QString kLinkStart = QStringLiteral("📎 [");
const QString kLinkMiddle = QStringLiteral("](");

// Trims spaces and tabs (white space that is not a line break).
QString trimBlanks(const QString &line)
{
    // Only horizontal blanks count, so a line is never joined with its neighbour.
    auto isBlank = [](QChar c) {
        return c.isSpace() && c != u'\n' && c != u'\r' && c != u'\v' && c != u'\f';
    };
    qsizetype from = 0;
    qsizetype to = line.size();
    while (from < to && isBlank(line.at(from)))
        ++from;
    while (to > from && isBlank(line.at(to - 1)))
        --to;
    return line.mid(from, to - from);
}

struct Link
{
    QString name;
    QString target;
};

// A link line "📎 [name](target)", after trimming blanks.
std::optional<Link> linkLine(const QString &trimmed)
{
    if (!trimmed.startsWith(kLinkStart) || !trimmed.endsWith(u')'))
        return std::nullopt;
    // The first "](" after the opening splits name from target, so "📎 [a](b)" gives name "a" and
    // target "b"; a "](" inside the name would split early.
    const qsizetype at = trimmed.indexOf(kLinkMiddle, kLinkStart.size());
    if (at < 0)
        return std::nullopt;
    const qsizetype targetStart = at + kLinkMiddle.size();
    const qsizetype targetEnd = trimmed.size() - 1;
    if (targetEnd < targetStart)
        return std::nullopt;
    return Link{trimmed.mid(kLinkStart.size(), at - kLinkStart.size()),
                trimmed.mid(targetStart, targetEnd - targetStart)};
}

// Whether the escapes of a JSON string literal are all valid: Qt's reader
// lets an unknown escape through, which a strict decoder refuses.
bool strictEscapes(const QString &literal)
{
    // Starts after the opening quote and stops before the last character, so the closing quote is
    // never read as part of an escape.
    for (qsizetype i = 1; i + 1 < literal.size(); ++i) {
        if (literal.at(i) != u'\\')
            continue;
        const QChar next = literal.at(i + 1);
        if (next == u'u') {
            if (i + 5 >= literal.size())
                return false;
            for (qsizetype k = i + 2; k < i + 6; ++k)
                if (!std::isxdigit(literal.at(k).unicode() < 128 ? char(literal.at(k).unicode()) : 'g'))
                    return false;
            i += 5;
        } else if (QStringLiteral("\"\\/bfnrt").contains(next)) {
            ++i;
        } else {
            return false;
        }
    }
    return true;
}

// One path of the block: a JSON string literal or the path as written.
QString blockPath(const QString &trimmed)
{
    if (trimmed.startsWith(u'"') && strictEscapes(trimmed)) {
        QJsonParseError error{};
        // fromJson needs an array at the top level, so the literal is wrapped and only a single
        // string element is accepted.
        const QJsonDocument document = QJsonDocument::fromJson(u'[' + trimmed.toUtf8() + u']', &error);
        if (error.error == QJsonParseError::NoError && document.isArray() && document.array().size() == 1 &&
            document.array().at(0).isString())
            return document.array().at(0).toString();
    }
    // Fallback for bare paths or rejected literals: all leading and trailing quotes are stripped,
    // so "/a/b.txt" comes back unchanged.
    qsizetype from = 0;
    qsizetype to = trimmed.size();
    while (from < to && trimmed.at(from) == u'"')
        ++from;
    while (to > from && trimmed.at(to - 1) == u'"')
        --to;
    return trimmed.mid(from, to - from);
}

// Keeps first-appearance order; only images go through here, so a non-image path listed twice
// yields two link lines.
void appendOnce(QStringList &list, const QString &value)
{
    if (!list.contains(value))
        list.append(value);
}
} // namespace

const QSet<QString> &imageExtensions()
{
    // Lowercase only; isImage lowercases the extension before looking it up.
    static const QSet<QString> set{QStringLiteral("png"),  QStringLiteral("jpg"), QStringLiteral("jpeg"),
                                   QStringLiteral("webp"), QStringLiteral("gif"), QStringLiteral("heic")};
    return set;
}

// Text without '%' is returned as is. Otherwise it decodes at byte level: "a%20b" gives "a b",
// while "100%" or bytes that are not valid UTF-8 give nullopt.
std::optional<QString> removingPercentEncoding(const QString &text)
{
    if (!text.contains(u'%'))
        return text;
    const QByteArray utf8 = text.toUtf8();
    QByteArray bytes;
    bytes.reserve(utf8.size());
    for (qsizetype i = 0; i < utf8.size(); ++i) {
        if (utf8.at(i) != '%') {
            bytes.append(utf8.at(i));
            continue;
        }
        if (i + 2 >= utf8.size() || !std::isxdigit(uchar(utf8.at(i + 1))) ||
            !std::isxdigit(uchar(utf8.at(i + 2))))
            return std::nullopt;
        bytes.append(char(QByteArray::fromHex(utf8.mid(i + 1, 2)).at(0)));
        i += 2;
    }
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString decoded = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return decoded;
}

QString lastPathComponent(const QString &path)
{
    qsizetype end = path.size();
    // Trailing slashes are ignored, so "/a/b/" gives "b" and "/" or "///" give "/"; a path without
    // any slash is returned whole.
    while (end > 1 && path.at(end - 1) == u'/')
        --end;
    if (end == 1 && path.startsWith(u'/'))
        return QStringLiteral("/");
    const qsizetype slash = path.lastIndexOf(u'/', end - 1);
    return path.mid(slash + 1, end - slash - 1);
}

QString pathExtension(const QString &path)
{
    const QString name = lastPathComponent(path);
    const qsizetype dot = name.lastIndexOf(u'.');
    // A leading dot names a hidden file, not an extension.
    if (dot <= 0 || dot == name.size() - 1)
        return {};
    return name.mid(dot + 1);
}

QString fileAddress(const QString &absolutePath)
{
    return QString::fromUtf8(QUrl::fromLocalFile(absolutePath).toEncoded());
}

bool isImage(const QString &pathOrAddress)
{
    // Takes both plain paths and file addresses; when decoding fails, the raw text is checked
    // instead.
    const QString plain = removingPercentEncoding(pathOrAddress).value_or(pathOrAddress);
    return imageExtensions().contains(pathExtension(plain).toLower());
}

Extracted extract(const QString &text)
{
    QString body = text;
    QStringList links;
    QStringList images;

    // Only the last marker opens the block, so an earlier copy of it stays in the body.
    qsizetype at = text.lastIndexOf(uploadMarker);
    qsizetype markerLength = uploadMarker.size();
    if (at < 0 && text.startsWith(leadingMarker)) {
        at = 0;
        markerLength = leadingMarker.size();
    }
    if (at >= 0) {
        body = text.left(at);
        const QString block = text.mid(at + markerLength);
        // Blank lines are skipped, and paths that are not absolute are dropped below.
        const QStringList pieces = block.split(u'\n', Qt::SkipEmptyParts);
        for (const QString &piece : pieces) {
            const QString trimmed = piece.trimmed();
            const QString path = blockPath(trimmed);
            if (!path.startsWith(u'/'))
                continue;
            const QString url = fileAddress(path);
            // Images from the block are collected before any image links found in the body.
            if (isImage(path))
                appendOnce(images, url);
            else
                links.append(kLinkStart + lastPathComponent(path) + kLinkMiddle + url + u')');
        }
    }

    QStringList kept;
    const QStringList lines = body.split(u'\n');
    // A body link line whose name or target looks like an image moves into images; every other
    // line is kept untouched.
    for (const QString &line : lines) {
        if (const auto link = linkLine(trimBlanks(line));
            link && (isImage(link->name) || isImage(link->target))) {
            appendOnce(images, link->target);
            continue;
        }
        kept.append(line);
    }
    // The block's non-image files follow the body as link lines.
    kept.append(links);
    QString visible = kept.join(u'\n').trimmed();
    // If there are images and the only text left is this fixed sentence, the text is emptied so
    // just the photos show.
    if (!images.isEmpty() && visible == QStringLiteral("请查看附件。"))
        visible.clear();
    return {visible, images};
}

QString readable(const Extracted &extracted)
{
    // Undoes the backslash escaping of '\', '[' and ']' in link names, so "a\[1\].txt" reads
    // "a[1].txt".
    static const QRegularExpression escaped(QStringLiteral(R"(\\([\\\[\]]))"));
    QStringList lines = extracted.text.split(u'\n');
    for (QString &line : lines) {
        if (const auto link = linkLine(trimBlanks(line))) {
            QString name = link->name;
            name.replace(escaped, QStringLiteral("\\1"));
            line = QStringLiteral("📎 ") + name;
        }
    }
    // Images are listed after the text by their decoded file names.
    for (const QString &image : extracted.images)
        lines.append(QStringLiteral("📎 ") +
                     lastPathComponent(removingPercentEncoding(image).value_or(image)));
    return lines.join(u'\n').trimmed();
}
} // namespace UserTurnAttachments
