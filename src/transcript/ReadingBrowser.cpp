#include "transcript/ReadingBrowser.h"

#include "text/Localization.h"
#include "transcript/core/ReadingResource.h"
#include "ui-kit/PlainLabel.h"
#include "ui-kit/Surfaces.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QMessageBox>
#include <QTimer>

namespace ReadingBrowser {
bool openWithSystem(const QUrl &url)
{
    return QDesktopServices::openUrl(url);
}

namespace {
// The desktop hands http and https addresses to the default web browser; a
// local page goes to it as a file address.
void openInBrowser(const QUrl &url, const ReaderActions::Opener &opener)
{
    if (!opener || opener(url))
        return;
    QTimer::singleShot(0, qApp, [url] {
        // A notice with nothing to answer: it shows over the window in use and
        // goes with it, and nothing waits for it to close.
        auto *box = new QMessageBox(QMessageBox::Warning, L("无法打开链接"),
                                    L("没有可以打开 {0} 的浏览器。", url.toDisplayString()), QMessageBox::Ok,
                                    QApplication::activeWindow());
        box->setObjectName(QStringLiteral("linkOpenFailure"));
        box->setAttribute(Qt::WA_DeleteOnClose);
        showPlainly(box);
        box->open();
    });
}
} // namespace

void open(const QUrl &url, const ReaderActions::Opener &opener)
{
    if (!ReadingResource::website(url.toString(QUrl::FullyEncoded)))
        return;
    openInBrowser(url, opener);
}

void openLocalPage(const QUrl &url, const ReaderActions::Opener &opener)
{
    if (!url.isLocalFile())
        return;
    const QString suffix = QFileInfo(url.toLocalFile()).suffix().toLower();
    if (suffix != u"html" && suffix != u"htm")
        return;
    openInBrowser(url, opener);
}
} // namespace ReadingBrowser

ReaderActions desktopReaderActions()
{
    ReaderActions actions(&ReadingBrowser::openWithSystem);
    actions.exportText = [](const QString &text) { copyToClipboard(text, true); };
    return actions;
}
