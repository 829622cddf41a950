/*
 * Answers the preview's rule questions as pure functions over the host's description and the
 * target path, so the widgets and ResourcePreviewModel apply them without drawing logic of their
 * own. Path helpers (lastComponent, fileFolder, filePath) feed the quote, title and header text,
 * and link resolution. content() and menuItems() turn a snapshot of loading state into the view to
 * show and the menu to offer. readPreviewText() reads a bounded prefix into SourceLines.
 * saveCopy() writes an atomic copy through QSaveFile.
 */
#include "preview/core/PreviewRules.h"

#include "platform/UserError.h"
#include "text/Localization.h"

#include <QFile>
#include <QSaveFile>
#include <filesystem>
#include <QLocale>
#include <QUrlQuery>

namespace previewrules {

namespace {
// The lower-cased text after the last dot of the last path component, e.g. "docs/Notes.MD" gives
// "md" and "a.tar.gz" gives "gz"; a dot at index 0 (".bashrc") or no dot gives empty.
QString rulesExtension(const QString &name)
{
    const QString last = lastComponent(name);
    const qsizetype dot = last.lastIndexOf(u'.');
    if (dot <= 0)
        return {};
    return last.mid(dot + 1).toLower();
}
} // namespace

QString lastComponent(const QString &path)
{
    QString trimmed = path;
    // Trailing slashes are chopped first, so "docs/guide/" gives "guide"; the size check stops a
    // lone "/" from being chopped to nothing.
    while (trimmed.size() > 1 && trimmed.endsWith(u'/'))
        trimmed.chop(1);
    return trimmed.section(u'/', -1);
}

bool isPage(const std::optional<ResourceInfo> &info, const QString &targetPath)
{
    if (info && info->kind == u"html")
        return true;
    // A described file that is not of kind "html" is still a page when its name ends in .html or
    // .htm.
    const QString extension = rulesExtension(info ? info->name : targetPath);
    return extension == u"html" || extension == u"htm";
}

QString filePath(const std::optional<ResourceInfo> &info, const QString &targetPath)
{
    return info ? info->path : targetPath;
}

// "/a/b.md" gives "/a", "/b.md" gives "/" and "b.md" gives empty, which open() turns into no base
// folder.
QString fileFolder(const std::optional<ResourceInfo> &info, const QString &targetPath)
{
    QString file = filePath(info, targetPath);
    while (file.size() > 1 && file.endsWith(u'/'))
        file.chop(1);
    const qsizetype slash = file.lastIndexOf(u'/');
    if (slash < 0)
        return QString();
    if (slash == 0)
        return QStringLiteral("/");
    return file.left(slash);
}

QString quote(const QString &file, std::optional<qint64> line, const QString &excerpt)
{
    const QString anchor = line ? u':' + QString::number(*line) : QString();
    QString out =
        u'[' + lastComponent(file) + anchor + QStringLiteral("](<") + file + anchor + QStringLiteral(">)");
    if (!excerpt.isEmpty())
        out += QStringLiteral("\n\n") + excerpt;
    return out;
}

QString title(const ReadingResource &target, const std::optional<ResourceInfo> &info)
{
    if (const auto web = ReadingResource::webPage(target.path))
        return web->host();
    return info ? info->name : lastComponent(target.path);
}

PreviewText previewText(QByteArray prefix, bool more, const QString &notice)
{
    // Decoding replaces every bad sequence, a character cut at the end too.
    const bool cut = more || prefix.size() > textPrefixBytes;
    // A 1,000,001-byte read is cut to 1,000,000 here; the empty tail line puts a blank line before
    // the notice.
    if (prefix.size() > textPrefixBytes)
        prefix.truncate(textPrefixBytes);
    QStringList tail;
    if (cut)
        tail = {QString(), notice};
    return {SourceLines(std::move(prefix), std::move(tail))};
}

PreviewText readPreviewText(const QString &path, const QString &notice)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw FileError(path, file.errorString());
    // One byte past the limit is enough to know more exists: a file of exactly 1,000,000 bytes
    // gets no notice.
    QByteArray bytes = file.read(textPrefixBytes + 1);
    if (file.error() != QFileDevice::NoError)
        throw FileError(path, file.errorString());
    const bool more = bytes.size() > textPrefixBytes;
    return previewText(std::move(bytes), more, notice);
}

LinkOpening linkOpening(const QString &link)
{
    // An invalid link yields an empty scheme and so opens nested; the scheme is lower-cased, so
    // "MAILTO:" still goes to the system.
    const QUrl url(link, QUrl::StrictMode);
    const QString scheme = url.isValid() ? url.scheme().toLower() : QString();
    return scheme == u"mailto" || scheme == u"tel" ? LinkOpening::system : LinkOpening::nested;
}

Content content(const ContentState &state)
{
    if (state.loading)
        return Content::progress;
    if (state.error)
        return Content::error;
    if (state.info && state.info->kind == u"directory")
        return Content::folder;
    // A page is rendered only from a local copy with a description and when raw is off; otherwise
    // its text falls to the source view.
    if (state.isPage && !state.raw && state.local && state.info)
        return Content::page;
    if (state.text)
        return state.info && state.info->kind == u"markdown" && !state.raw ? Content::markdown
                                                                           : Content::source;
    // A local file without text is shown as PDF only by its MIME type; anything else goes to the
    // system viewer.
    if (state.local)
        return state.info && state.info->mime == u"application/pdf" ? Content::pdf : Content::system;
    return Content::nothing;
}

QString byteCount(qint64 bytes)
{
    // One decimal in SI units under the translator's locale, e.g. 1500 gives "1.5 kB" in English.
    return QLocale(Translator::shared().code()).formattedDataSize(bytes, 1, QLocale::DataSizeSIFormat);
}

QString headerTitle(const QString &hostLabel, const std::optional<ResourceInfo> &info,
                    const QString &targetPath)
{
    return hostLabel + QStringLiteral(" \u00B7 ") + filePath(info, targetPath);
}

std::optional<qint64> markedLine(std::optional<qint64> named, qint64 lineCount)
{
    // Lines are 1-based: with 10 lines, 0 or 11 mark nothing.
    if (!named || *named < 1 || *named > lineCount)
        return std::nullopt;
    return named;
}

QString lineExcerpt(qint64 number, const QString &text)
{
    return u'L' + QString::number(number) + QStringLiteral(": ") + text;
}

QString pdfExcerpt(std::optional<int> firstPageIndex, const QString &selectedText)
{
    // The page index is 0-based, so index 2 gives "p.3" and a line feed before the text.
    const QString prefix =
        firstPageIndex ? QStringLiteral("p.") + QString::number(*firstPageIndex + 1) + u'\n' : QString();
    return prefix + selectedText;
}

QList<MenuItem> menuItems(const MenuState &state)
{
    QList<MenuItem> items;
    if (state.info && state.info->kind == u"markdown")
        items.append(MenuItem::toggleSource);
    if (state.hasText)
        items.append(MenuItem::copyText);
    items.append(MenuItem::copyPath);
    items.append(MenuItem::quoteFile);
    if (!state.pdfQuote.isEmpty())
        items.append(MenuItem::quoteSelection);
    if (state.local) {
        items.append(MenuItem::share);
        const bool folder = state.info && state.info->kind == u"directory";
        // Opening with the default application is offered only for files whose extension
        // OutputDocument lists, never for folders.
        if (!folder && OutputDocument::extensions().contains(rulesExtension(*state.local)))
            items.append(MenuItem::openWithDefault);
        items.append(MenuItem::reveal);
        if (state.line)
            items.append(MenuItem::locateInEditor);
    }
    return items;
}

QString menuLabel(MenuItem item, bool hostIsHere)
{
    switch (item) {
    case MenuItem::toggleSource:
        return L("查看源文件");
    case MenuItem::copyText:
        return L("复制全文");
    case MenuItem::copyPath:
        return L("复制路径");
    case MenuItem::quoteFile:
        return L("引用文件追问");
    case MenuItem::quoteSelection:
        return L("引用所选内容");
    case MenuItem::share:
        return L("分享或保存文件");
    case MenuItem::openWithDefault:
        return hostIsHere ? L("用默认应用打开") : L("用默认应用打开副本");
    case MenuItem::reveal:
        return hostIsHere ? L("在文件管理器中显示") : L("在文件管理器中显示下载副本");
    case MenuItem::locateInEditor:
        return L("在编辑器中定位");
    }
    // Reached only for a value outside the enumerators.
    return QString();
}

std::optional<QUrl> editorLink(const QString &localPath, qint64 line)
{
    if (!localPath.startsWith(u'/'))
        return std::nullopt;
    QUrl url;
    url.setScheme(QStringLiteral("vscode"));
    url.setHost(QStringLiteral("file"));
    url.setPath(localPath + u':' + QString::number(line));
    if (!url.isValid())
        return std::nullopt;
    return url;
}

std::optional<QString> saveCopy(const QString &from, const QString &to)
{
    // The same file under another name (a link, a relative path, a second
    // hard link) is the previewed file too: writing over it would lose what
    // is shown.
    std::error_code failure;
    // A failed comparison reports false through the error code, so a target that does not exist
    // yet is still written.
    if (std::filesystem::equivalent(std::filesystem::path(QFile::encodeName(from).toStdString()),
                                    std::filesystem::path(QFile::encodeName(to).toStdString()), failure))
        return L("不能用副本覆盖正在预览的文件");
    QFile input(from);
    if (!input.open(QIODevice::ReadOnly))
        return input.errorString();
    QSaveFile output(to);
    if (!output.open(QIODevice::WriteOnly))
        return output.errorString();
    QByteArray chunk;
    while (!input.atEnd()) {
        // Copied 256 KiB at a time; an empty chunk with an error aborts, and cancelWriting leaves
        // any existing target as it was.
        chunk = input.read(256 * 1024);
        if (chunk.isEmpty() && input.error() != QFileDevice::NoError) {
            output.cancelWriting();
            return input.errorString();
        }
        if (output.write(chunk) != chunk.size()) {
            const QString message = output.errorString();
            output.cancelWriting();
            return message;
        }
    }
    // Only commit moves the written file over the target.
    if (!output.commit())
        return output.errorString();
    return std::nullopt;
}

} // namespace previewrules
