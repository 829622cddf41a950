#pragma once

#include "model/ReadingResource.h"
#include "preview/core/SourceLines.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <optional>

// The decisions of the resource preview that draw nothing: what is loaded,
// what the quote says, which view shows the loaded state, what the source
// view marks and the file menu offers. The widgets only apply them.
namespace previewrules {

// Pages above this size are refused before their download.
inline constexpr qint64 pageSizeLimit = 31'457'280;
// Only this much of a text file is decoded and shown.
inline constexpr qint64 textPrefixBytes = 1'000'000;

// The file is an HTML page: by the host's kind when described, else by the
// extension of its name (or of the link's path).
bool isPage(const std::optional<ResourceInfo> &info, const QString &targetPath);

// The file's path as quotes and the header name it: the host's resolved
// path when described, else the link's.
QString filePath(const std::optional<ResourceInfo> &info, const QString &targetPath);
// The folder relative links inside the file resolve against.
QString fileFolder(const std::optional<ResourceInfo> &info, const QString &targetPath);
QString lastComponent(const QString &path);

// A quote of the file for the composer: a Markdown link to the file (with
// ":line" when a line is named), then the excerpt after a blank line.
QString quote(const QString &file, std::optional<qint64> line, const QString &excerpt);

// The sheet's title: the host of a web page, else the file's name.
QString title(const ReadingResource &target, const std::optional<ResourceInfo> &info);

// The text of a file: its first `textPrefixBytes` decoded as UTF-8 (bad or
// cut sequences replaced), then the notice when the file holds more. The
// lines decode as they are asked for; the whole text only when asked too.
struct PreviewText
{
    SourceLines lines;
    QString text() const { return lines.joined(); }
};
PreviewText previewText(QByteArray prefix, bool more, const QString &notice);
// Reads at most `textPrefixBytes` (+1 to know whether more exists) of the
// file: a huge file costs no more memory than its prefix. Throws FileError.
PreviewText readPreviewText(const QString &path, const QString &notice);

// A link followed inside a preview: mail and telephone links go to the
// system, everything else opens a nested preview.
enum class LinkOpening
{
    system,
    nested
};
LinkOpening linkOpening(const QString &link);

// What the content area shows, first rule first.
enum class Content
{
    progress,
    error,
    folder,
    page,
    markdown,
    source,
    pdf,
    system,
    nothing
};
struct ContentState
{
    bool loading = true;
    std::optional<QString> error;
    std::optional<ResourceInfo> info;
    std::optional<QString> local;
    std::optional<QString> text;
    bool raw = false;
    bool isPage = false;
};
Content content(const ContentState &state);

// A size as the header shows it (decimal units, as file managers count).
QString byteCount(qint64 bytes);

// The header's first line: "host · path".
QString headerTitle(const QString &hostLabel, const std::optional<ResourceInfo> &info,
                    const QString &targetPath);

// The source view: which row is marked (none outside the lines) and the
// excerpt a quoted line gives ("L12: text").
std::optional<qint64> markedLine(std::optional<qint64> named, qint64 lineCount);
QString lineExcerpt(qint64 number, const QString &text);

// The excerpt a PDF selection gives: "p.N" and a line feed before the text
// when the selection names its first page.
QString pdfExcerpt(std::optional<int> firstPageIndex, const QString &selectedText);

// The file menu's items, in menu order.
enum class MenuItem
{
    toggleSource,
    copyText,
    copyPath,
    quoteFile,
    quoteSelection,
    share,
    openWithDefault,
    reveal,
    locateInEditor
};
struct MenuState
{
    std::optional<ResourceInfo> info;
    std::optional<QString> local;
    bool hasText = false;
    QString pdfQuote;
    std::optional<qint64> line;
};
QList<MenuItem> menuItems(const MenuState &state);
// The label of an item that depends on whether the host is this computer.
QString menuLabel(MenuItem item, bool hostIsHere);
// "vscode://file/<local path>:<line>": the editor link at the named line.
std::optional<QUrl> editorLink(const QString &localPath, qint64 line);

// Saves a copy of the previewed file `from` as `to`: written beside `to`
// and moved over it only once whole, so a failure leaves whatever was
// there untouched. The previewed file itself is never a target. The
// failure's wording, none when the copy is in place.
std::optional<QString> saveCopy(const QString &from, const QString &to);

} // namespace previewrules
