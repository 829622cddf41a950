/*
 * Builds the default reader callbacks and the helpers that hand web links to the desktop. Each
 * field of a default `ReaderActions` does the least it can: links with a valid, non-blank address
 * go to `openReadingURL`, exports go to the clipboard, resource loads answer with nothing, and the
 * rest do nothing. `ReadingBrowser` functions check the address, send it to a replaceable opener
 * or the desktop, and warn when nothing opened it.
 */
#include "transcript/ReaderActions.h"

#include "text/Localization.h"
#include "transcript/core/ReadingResource.h"
#include "ui-kit/Surfaces.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QMessageBox>
#include <QTimer>

namespace {
ReadingBrowser::Opener &opener()
{
    // Empty until a test installs one; while empty, the desktop services open URLs.
    static ReadingBrowser::Opener current;
    return current;
}
} // namespace

ReaderActions::ReaderActions()
    : open([](const QString &link) {
          // Strict parsing rejects malformed links, and a blank link is never opened.
          const QUrl url(link, QUrl::StrictMode);
          if (url.isValid() && !link.trimmed().isEmpty())
              openReadingURL(url);
      }),
      quote([](const QString &) {}), expand([](const QString &) {}),
      exportText([](const QString &text) { copyToClipboard(text, true); }),
      exportConversation([](const std::optional<QString> &) {}),
      handoffConversation([](const std::optional<QString> &) {}),
      seamlessHandoff([](const QString &, const std::optional<QString> &) {}), selection([](bool) {}),
      layout([] {}), reading([] {}),
      loadResourceData([](const QString &, std::function<void(std::optional<QByteArray>)> done) {
          if (done)
              done(std::nullopt);
      }),
      handoffTargets([] { return QList<HandoffTarget>{}; })
{}

// Built once and shared by every view left without its own record.
const ReaderActions &ReaderActions::defaults()
{
    static const ReaderActions record;
    return record;
}

void openReadingURL(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    // Only http, https, mailto and tel reach the system; file and every other scheme are dropped
    // here.
    if (scheme == u"http" || scheme == u"https" || scheme == u"mailto" || scheme == u"tel")
        ReadingBrowser::openWithSystem(url);
}

namespace ReadingBrowser {
void setOpenerForTesting(Opener replacement)
{
    opener() = std::move(replacement);
}

bool openWithSystem(const QUrl &url)
{
    if (opener())
        return opener()(url);
    return QDesktopServices::openUrl(url);
}

namespace {
// The desktop hands http and https addresses to the default web browser; a
// local page goes to it as a file address.
void openInBrowser(const QUrl &url)
{
    if (openWithSystem(url))
        return;
    // The warning is queued to the event loop, so it appears only after the current call has
    // returned.
    QTimer::singleShot(0, qApp, [url] {
        QMessageBox::warning(QApplication::activeWindow(), L("无法打开链接"),
                             L("没有可以打开 {0} 的浏览器。", url.toDisplayString()));
    });
}
} // namespace

void open(const QUrl &url)
{
    if (!ReadingResource::website(url.toString(QUrl::FullyEncoded)))
        return;
    openInBrowser(url);
}

void openLocalPage(const QUrl &url)
{
    // Only a local file ending in .html or .htm, in any case, is opened.
    if (!url.isLocalFile())
        return;
    const QString suffix = QFileInfo(url.toLocalFile()).suffix().toLower();
    if (suffix != u"html" && suffix != u"htm")
        return;
    openInBrowser(url);
}
} // namespace ReadingBrowser
