#include "preview/web/PagePreview.h"

#include "host-client/HostClient.h"
#include "platform/CancelToken.h"
#include "text/Localization.h"
#include "transcript/ReadingBrowser.h"
#include "ui-kit/Buttons.h"
#include "ui-kit/Fonts.h"
#include "ui-kit/Look.h"
#include "ui-kit/Paint.h"
#include "ui-kit/PlainLabel.h"
#include "ui-kit/SpinningRing.h"
#include "ui-kit/Surfaces.h"
#include "ui-kit/Symbols.h"

#include <QBuffer>
#include <QFile>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QScopedValueRollback>
#include <QToolButton>
#include <QUuid>
#include <QVBoxLayout>
#include <QWebEngineDownloadRequest>
#include <QWebEngineHistory>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>
#include <QWebEngineView>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

namespace {
// What the report script posts through: the page's scripts never see it
// (it lives in the application's own script world) and it reaches the
// browser as a console line with this prefix.
const QString pagePreviewReportPrefix = PreviewEgress::blockedMessage() + u' ';

// The page's own reply. A scheme reply of this web engine carries no header
// fields, so the policy travels in the document itself: a policy element
// placed first in its head, before anything of the page can run, that the
// page can neither remove nor loosen (a second policy only adds limits).
QByteArray pagePreviewWithPolicy(QByteArray html)
{
    const QByteArray element =
        "<meta http-equiv=\"Content-Security-Policy\" content=\"" + PreviewEgress::policy().toUtf8() + "\">";
    qsizetype at = 0;
    if (html.startsWith("\xEF\xBB\xBF"))
        at = 3;
    while (at < html.size() && QChar::isSpace(uchar(html.at(at))))
        ++at;
    // After a document type, so that the page keeps its standards mode.
    if (html.mid(at, 9).compare("<!doctype", Qt::CaseInsensitive) == 0) {
        const qsizetype end = html.indexOf('>', at);
        at = end < 0 ? html.size() : end + 1;
    }
    html.insert(at, element);
    return html;
}
QStringList pagePreviewFilesPath()
{
    return {QStringLiteral("files")};
}

// What the person's own click followed, kept where the page's scripts never
// reach it (the application's script world) and asked for when the page
// heads for a web address. Only input the engine itself made is the
// person's (a script's click is never trusted); the click counts when the
// pointer was moved onto the link by the person, pressed on it and released
// on it, and the page let the click follow it. A link moved under a resting
// pointer, a press on one link released on another, and a click the page
// cancelled arm nothing; the click is asked about once, and only for a
// moment after it was made (as long as a browser lets a click open a
// window).
const QString pagePreviewClicksScript = QStringLiteral(R"((() => {
  const linkOf = e => {
    for (const node of e.composedPath())
      if ((node.localName === "a" || node.localName === "area") &&
          node.namespaceURI === "http://www.w3.org/1999/xhtml" && node.hasAttribute("href"))
        return node.href;
    return null;
  };
  let moved = null, pressed = null, clicked = null;
  addEventListener("mousemove", e => { if (e.isTrusted) moved = linkOf(e); }, true);
  addEventListener("mousedown", e => {
    const at = e.isTrusted && (e.button === 0 || e.button === 1) ? linkOf(e) : null;
    pressed = at !== null && at === moved ? at : null;
  }, true);
  const click = e => {
    clicked = { event: e, link: linkOf(e), pressed: pressed, time: performance.now() };
    pressed = null;
  };
  addEventListener("click", click, true);
  addEventListener("auxclick", click, true);
  window.razeduPreviewClickFollows = address => {
    let wanted;
    try { wanted = new URL(address).href; } catch (_) { return false; }
    const last = clicked;
    if (!last || !last.event.isTrusted || last.event.defaultPrevented || last.link === null ||
        last.link !== last.pressed || last.link !== wanted || performance.now() - last.time > 5000)
      return false;
    clicked = null;
    return true;
  };
})())");

// Asks the page's own world whether the person's last click followed
// `url`; false where the script is not there.
QString pagePreviewClickQuery(const QUrl &url)
{
    const QByteArray quoted =
        QJsonDocument(QJsonArray{url.toString(QUrl::FullyEncoded)}).toJson(QJsonDocument::Compact);
    return QStringLiteral(
               "typeof razeduPreviewClickFollows === \"function\" && razeduPreviewClickFollows(%1[0])")
        .arg(QString::fromUtf8(quoted));
}
} // namespace

void registerPageScheme()
{
    static const bool registered = [] {
        QWebEngineUrlScheme scheme(pageassets::scheme);
        scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
        scheme.setFlags(QWebEngineUrlScheme::SecureScheme);
        QWebEngineUrlScheme::registerScheme(scheme);
        return true;
    }();
    Q_UNUSED(registered);
}

// The page scheme of one host page: the page itself from its local copy,
// every other request of the page as an asset of the page's folder on the
// host, and nothing that is not a plain read of this page's own addresses.
class PageAssetsHandler final : public QWebEngineUrlSchemeHandler
{
public:
    PageAssetsHandler(QUrl entry, QString local, QString hostPath, Pairing pairing,
                      std::shared_ptr<RelayTransport> relay, Conversation session, QObject *parent)
        : QWebEngineUrlSchemeHandler(parent), m_entry(std::move(entry)), m_local(std::move(local)),
          m_hostPath(std::move(hostPath)), m_pairing(std::move(pairing)), m_relay(std::move(relay)),
          m_session(std::move(session))
    {}

    bool offline = true;
    std::function<void(const QString &name)> missing;

    void requestStarted(QWebEngineUrlRequestJob *job) override
    {
        const QUrl url = job->requestUrl();
        if (!pageassets::accepts(url, m_entry, job->requestMethod())) {
            job->fail(QWebEngineUrlRequestJob::RequestDenied);
            return;
        }
        if (pageassets::isPage(url, m_entry)) {
            (void)servePage(QPointer<QWebEngineUrlRequestJob>(job), offline);
            return;
        }
        (void)serveAsset(QPointer<QWebEngineUrlRequestJob>(job), url);
    }

private:
    // The page's local copy is read off the interface thread (a page may
    // be up to 30 MB); the policy is the one of the moment it was asked.
    QCoro::Task<> servePage(QPointer<QWebEngineUrlRequestJob> job, bool offlineAsked)
    {
        QPointer<PageAssetsHandler> self(this);
        QFuture<std::optional<QByteArray>> reading = QtConcurrent::run([path = m_local] {
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly))
                return std::optional<QByteArray>();
            return std::optional<QByteArray>(file.readAll());
        });
        std::optional<QByteArray> html = co_await reading;
        if (!self || !job)
            co_return;
        if (!html) {
            job->fail(QWebEngineUrlRequestJob::UrlNotFound);
            co_return;
        }
        if (offlineAsked)
            *html = pagePreviewWithPolicy(std::move(*html));
        reply(job, "text/html;charset=utf-8", std::move(*html));
    }

    static void reply(QWebEngineUrlRequestJob *job, const QByteArray &type, QByteArray bytes)
    {
        // The buffer lives as long as the job that reads it.
        auto *buffer = new QBuffer(job);
        buffer->setData(std::move(bytes));
        buffer->open(QIODevice::ReadOnly);
        job->reply(type, buffer);
    }

    HostRequestOptions assetRequest(const QString &name) const
    {
        HostRequestOptions options;
        options.query = {{QStringLiteral("account"), m_session.accountId},
                         {QStringLiteral("session"), m_session.id},
                         {QStringLiteral("path"), m_hostPath},
                         {QStringLiteral("asset"), name}};
        return options;
    }

    // Hands a host's answer to the page when it is a plain download of
    // anything but a page; false when it is refused.
    static bool answer(QWebEngineUrlRequestJob *job, const HostReply &reply)
    {
        std::optional<QByteArray> mime = reply.header(QByteArrayLiteral("Content-Type"));
        if (mime)
            mime = mime->split(';').first().trimmed();
        if (!pageassets::acceptsReply(mime, reply.header(QByteArrayLiteral("Content-Disposition"))))
            return false;
        QByteArray type = *mime;
        if (const auto encoding = pageassets::encodingFor(type))
            type += QByteArrayLiteral(";charset=") + *encoding;
        PageAssetsHandler::reply(job, type, reply.body);
        return true;
    }

    void assetFailed(QWebEngineUrlRequestJob *job, const QUrl &url)
    {
        if (missing)
            missing(url.fileName(QUrl::FullyDecoded));
        job->fail(QWebEngineUrlRequestJob::RequestFailed);
    }

    QCoro::Task<> serveAsset(QPointer<QWebEngineUrlRequestJob> job, QUrl url)
    {
        QPointer<PageAssetsHandler> self(this);
        const std::optional<QString> name = pageassets::assetName(url);
        if (!name) {
            assetFailed(job, url);
            co_return;
        }
        const HostClient client(m_pairing, m_relay);
        HostRequestOptions options = assetRequest(*name);
        // A request the page stops (a reload, the preview closed) stops at
        // the host too.
        options.cancel = CancelToken::make();
        connect(job, &QObject::destroyed, options.cancel.get(), &CancelToken::cancel);
        connect(this, &QObject::destroyed, options.cancel.get(), &CancelToken::cancel);
        QCoro::Task<HostReply> request = client.request(pagePreviewFilesPath(), std::move(options));
        std::optional<HostReply> reply;
        try {
            reply = co_await std::move(request);
        } catch (const std::exception &) {
            reply.reset();
        }
        // A stopped request is never answered again.
        if (!self || !job)
            co_return;
        if (!reply || !answer(job, *reply))
            assetFailed(job, url);
    }

    QUrl m_entry;
    QString m_local;
    QString m_hostPath;
    Pairing m_pairing;
    std::shared_ptr<RelayTransport> m_relay;
    Conversation m_session;
};

// The rule list of an offline page: every http(s), ws(s) and ftp load is
// refused, and the first refused host named.
class PageOfflineInterceptor final : public QWebEngineUrlRequestInterceptor
{
public:
    explicit PageOfflineInterceptor(PagePreview *owner)
        : QWebEngineUrlRequestInterceptor(owner), m_owner(owner)
    {}
    bool offline = true;

    void interceptRequest(QWebEngineUrlRequestInfo &info) override
    {
        if (!offline || !PreviewEgress::blocksWhileOffline(info.requestUrl()))
            return;
        info.block(true);
        // Called on the main thread in this web engine; the report waits
        // for the event loop all the same, out of the engine's call.
        QMetaObject::invokeMethod(
            m_owner,
            [owner = m_owner, url = info.requestUrl()] {
                if (owner)
                    owner->refused(url.toString());
            },
            Qt::QueuedConnection);
    }

private:
    QPointer<PagePreview> m_owner;
};

// The page: its navigations decided by the browser's rules, new windows
// caught for their address, and the report script's lines.
class PreviewWebPage final : public QWebEnginePage
{
public:
    PreviewWebPage(QWebEngineProfile *profile, PagePreview *owner)
        : QWebEnginePage(profile, owner), m_owner(owner)
    {}
    // A page made only to learn where a new window was headed. One that
    // never heads anywhere (window.open('')) stays until the preview goes,
    // unless the page that opened it closes it first.
    PreviewWebPage(QWebEngineProfile *profile, PagePreview *owner, bool windowCatcher)
        : QWebEnginePage(profile, owner), m_owner(owner), m_catcher(windowCatcher)
    {
        connect(this, &QWebEnginePage::windowCloseRequested, this, &QObject::deleteLater);
    }

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override
    {
        if (!m_owner)
            return false;
        pagenavigation::Action action;
        action.url = url;
        action.link = type == NavigationTypeLinkClicked;
        action.controlHeld = QGuiApplication::keyboardModifiers().testFlag(Qt::ControlModifier);
        action.frame = m_catcher ? pagenavigation::Frame::none
                                 : (isMainFrame ? pagenavigation::Frame::main : pagenavigation::Frame::sub);
        if (m_catcher) {
            // The new window never opens: its address alone is decided.
            // The catcher goes once this call has returned.
            deleteLater();
            m_owner->decide(action);
            return false;
        }
        return m_owner->decide(action);
    }

    QWebEnginePage *createWindow(WebWindowType) override
    {
        if (!m_owner)
            return nullptr;
        return new PreviewWebPage(profile(), m_owner, true);
    }

    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString &message, int,
                                  const QString &) override
    {
        if (m_owner && message.startsWith(pagePreviewReportPrefix))
            m_owner->refused(message.mid(pagePreviewReportPrefix.size()));
    }

private:
    QPointer<PagePreview> m_owner;
    bool m_catcher = false;
};

PagePreview::PagePreview(const PreviewPageRequest &request, QWidget *parent)
    : QWidget(parent), m_request(request), m_local(!request.website.has_value()),
      // Off the record: nothing the page stores outlives the preview. Freed
      // by hand, after every page (see the destructor).
      m_profile(new QWebEngineProfile(this))
{
    setObjectName(QStringLiteral("pagePreview"));
    setAccessibleName(L("页面预览"));
    if (m_local) {
        m_entry = pageassets::pageAddress(QUuid::createUuid(), request.hostPath);
        m_location = m_entry;
        m_assets = new PageAssetsHandler(m_entry, request.file, request.hostPath, request.host.pairing,
                                         request.relay, request.session, this);
        QPointer<PagePreview> self(this);
        m_assets->missing = [self](const QString &name) {
            if (self)
                self->assetMissing(name);
        };
        m_profile->installUrlSchemeHandler(pageassets::scheme, m_assets);
        m_interceptor = new PageOfflineInterceptor(this);
        m_profile->setUrlRequestInterceptor(m_interceptor);
        // Before any script of the page: no peer-to-peer connections; and
        // every refusal of the policy reported to the browser.
        QWebEngineScript realTime;
        realTime.setName(QStringLiteral("razeduPreviewRealTime"));
        realTime.setSourceCode(PreviewEgress::realTimeRemovalScript());
        realTime.setInjectionPoint(QWebEngineScript::DocumentCreation);
        realTime.setRunsOnSubFrames(true);
        realTime.setWorldId(QWebEngineScript::MainWorld);
        m_profile->scripts()->insert(realTime);
        QWebEngineScript reports;
        reports.setName(QStringLiteral("razeduPreviewReports"));
        reports.setSourceCode(QStringLiteral("window.webkit = { messageHandlers: { %1: { postMessage: s => "
                                             "console.info(\"%2\" + s) } } };\n")
                                  .arg(PreviewEgress::blockedMessage(), pagePreviewReportPrefix) +
                              PreviewEgress::reportRefusalsScript());
        reports.setInjectionPoint(QWebEngineScript::DocumentCreation);
        reports.setRunsOnSubFrames(true);
        reports.setWorldId(QWebEngineScript::ApplicationWorld);
        m_profile->scripts()->insert(reports);
        // Only the page's own clicks take it to a web address unasked; its
        // frames' links are always asked about.
        QWebEngineScript clicks;
        clicks.setName(QStringLiteral("razeduPreviewClicks"));
        clicks.setSourceCode(pagePreviewClicksScript);
        clicks.setInjectionPoint(QWebEngineScript::DocumentCreation);
        clicks.setRunsOnSubFrames(false);
        clicks.setWorldId(QWebEngineScript::ApplicationWorld);
        m_profile->scripts()->insert(clicks);
    } else {
        m_location = *request.website;
    }
    QPointer<PagePreview> self(this);
    connect(m_profile, &QWebEngineProfile::downloadRequested, this,
            [self](QWebEngineDownloadRequest *download) {
                // Nothing a preview shows is saved behind the user's back.
                const QUrl url = download->url();
                download->cancel();
                if (self)
                    self->downloadRefused(url);
            });

    m_page = new PreviewWebPage(m_profile, this);
    m_page->settings()->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    m_page->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    m_view = new QWebEngineView(this);
    m_view->setObjectName(QStringLiteral("pageView"));
    m_view->setAccessibleName(L("页面预览"));
    m_view->setPage(m_page);
    // A web page's menu opens the link under the pointer, or the page, in
    // the browser; a host page's, only a web link under the pointer (the
    // page itself lives in the preview alone).
    m_view->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_view, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        const std::optional<QUrl> target =
            m_hovered && pagenavigation::isWebAddress(*m_hovered) ? m_hovered
                                                                  : (m_local ? std::nullopt : std::optional(m_location));
        if (!target)
            return;
        auto *menu = new QMenu(this);
        menu->setObjectName(QStringLiteral("pageContextMenu"));
        menu->setAttribute(Qt::WA_DeleteOnClose);
        QAction *open = menu->addAction(L("在浏览器中打开"));
        open->setObjectName(QStringLiteral("pageMenuOpenInBrowser"));
        connect(open, &QAction::triggered, this,
                [this, url = *target] { ReadingBrowser::open(url, m_request.openWithSystem); });
        QAction *copy = menu->addAction(L("复制地址"));
        copy->setObjectName(QStringLiteral("pageMenuCopyAddress"));
        connect(copy, &QAction::triggered, this, [url = *target] { copyToClipboard(url.toString()); });
        menu->popup(m_view->mapToGlobal(at));
    });
    connect(m_page, &QWebEnginePage::linkHovered, this, [this](const QString &link) {
        if (link.isEmpty())
            m_hovered.reset();
        else
            m_hovered = QUrl(link);
    });
    connect(m_page, &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo &info) {
        switch (info.status()) {
        case QWebEngineLoadingInfo::LoadStartedStatus:
            m_loading = true;
            m_failure.reset();
            break;
        case QWebEngineLoadingInfo::LoadSucceededStatus:
            m_loading = false;
            m_canGoBack = m_page->history()->canGoBack();
            if (!m_page->url().isEmpty())
                m_location = m_page->url();
            break;
        case QWebEngineLoadingInfo::LoadStoppedStatus:
            // A load given up, for another or refused by the rules: nothing
            // failed, and the page loads on only when another load is under
            // way.
            m_loading = m_page->isLoading();
            break;
        case QWebEngineLoadingInfo::LoadFailedStatus:
            if (info.errorCode() == -3) { // aborted
                m_loading = m_page->isLoading();
                break;
            }
            m_loading = false;
            m_failure = info.errorString().isEmpty() ? L("无法打开页面") : info.errorString();
            break;
        }
        refresh();
    });
    connect(m_page, &QWebEnginePage::renderProcessTerminated, this,
            [this](QWebEnginePage::RenderProcessTerminationStatus status, int) {
                if (status == QWebEnginePage::NormalTerminationStatus)
                    return;
                m_loading = false;
                m_failure = L("无法打开页面");
                refresh();
            });

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    if (!m_local) {
        m_toolbar = new QWidget(this);
        m_toolbar->setObjectName(QStringLiteral("pageToolbar"));
        auto *row = new QHBoxLayout(m_toolbar);
        row->setContentsMargins(12, 12, 12, 12);
        row->setSpacing(12);
        m_back = new QToolButton(m_toolbar);
        m_back->setObjectName(QStringLiteral("pageBack"));
        m_back->setAccessibleName(L("返回"));
        setPlainToolTip(m_back, L("返回"));
        m_back->setAutoRaise(true);
        m_icons.append({m_back, QStringLiteral("chevron.left")});
        connect(m_back, &QToolButton::clicked, m_view, &QWebEngineView::back);
        row->addWidget(m_back);
        m_address = new PlainLabel(m_toolbar);
        m_address->setObjectName(QStringLiteral("pageAddress"));
        m_address->setFont(fonts::styledFont(TextStyle::subheadline));
        m_address->setMinimumWidth(40);
        m_address->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        row->addWidget(m_address, 1);
        auto *reload = new QToolButton(m_toolbar);
        reload->setObjectName(QStringLiteral("pageReload"));
        reload->setAccessibleName(L("重试"));
        setPlainToolTip(reload, L("重试"));
        reload->setAutoRaise(true);
        m_icons.append({reload, QStringLiteral("arrow.clockwise")});
        connect(reload, &QToolButton::clicked, this, &PagePreview::load);
        row->addWidget(reload);
        // The address to hand on elsewhere, where the desktop has no share
        // control of its own.
        auto *copy = new QToolButton(m_toolbar);
        copy->setObjectName(QStringLiteral("pageCopyAddress"));
        copy->setAccessibleName(L("复制地址"));
        setPlainToolTip(copy, L("复制地址"));
        copy->setAutoRaise(true);
        m_icons.append({copy, QStringLiteral("link")});
        connect(copy, &QToolButton::clicked, this, [this] { copyToClipboard(m_location.toString()); });
        row->addWidget(copy);
        auto *browser = new KitButton(L("在浏览器中打开"), ButtonRole::secondary, true, false, m_toolbar);
        browser->setObjectName(QStringLiteral("pageOpenInBrowser"));
        browser->setAccessibleName(L("在浏览器中打开"));
        setPlainToolTip(browser, L("在浏览器中打开"));
        connect(browser, &QAbstractButton::clicked, this,
                [this] { ReadingBrowser::open(m_location, m_request.openWithSystem); });
        row->addWidget(browser);
        column->addWidget(m_toolbar);
        m_divider = new QWidget(this);
        m_divider->setFixedHeight(1);
        m_divider->setAutoFillBackground(true);
        m_divider->setObjectName(QStringLiteral("pageToolbarDivider"));
        column->addWidget(m_divider);
    } else {
        auto *allow = new KitButton(L("允许联网"), ButtonRole::secondary, true, false);
        allow->setObjectName(QStringLiteral("pageAllowNetwork"));
        allow->setAccessibleName(L("允许联网"));
        connect(allow, &QAbstractButton::clicked, this, &PagePreview::allowNetwork);
        m_blockedBanner = bannerRow(QStringLiteral("pageBlockedBanner"),
                                    QStringLiteral("wifi.exclamationmark"), &m_blockedLabel, allow);
        column->addWidget(m_blockedBanner);
        auto *retry = new KitButton(L("重试"), ButtonRole::secondary, true, false);
        retry->setObjectName(QStringLiteral("pageMissingRetry"));
        retry->setAccessibleName(L("重试"));
        connect(retry, &QAbstractButton::clicked, this, &PagePreview::load);
        m_missingBanner = bannerRow(QStringLiteral("pageMissingBanner"),
                                    QStringLiteral("exclamationmark.circle"), &m_missingLabel, retry);
        column->addWidget(m_missingBanner);
        auto *open = new KitButton(L("打开网页"), ButtonRole::secondary, true, false);
        open->setObjectName(QStringLiteral("pageAskOpen"));
        open->setAccessibleName(L("打开网页"));
        connect(open, &QAbstractButton::clicked, this, &PagePreview::openAsked);
        m_askBanner = bannerRow(QStringLiteral("pageAskBanner"), QStringLiteral("safari"), &m_askLabel, open);
        auto *dismiss = new KitButton(L("忽略"), ButtonRole::secondary, true, false, m_askBanner);
        dismiss->setObjectName(QStringLiteral("pageAskDismiss"));
        dismiss->setAccessibleName(L("忽略"));
        connect(dismiss, &QAbstractButton::clicked, this, &PagePreview::dismissAsked);
        m_askBanner->layout()->addWidget(dismiss);
        column->addWidget(m_askBanner);
    }
    auto *area = new QWidget(this);
    auto *layers = new QGridLayout(area);
    layers->setContentsMargins(0, 0, 0, 0);
    layers->addWidget(m_view, 0, 0);
    m_progress = new SpinningRing(22, area);
    m_progress->setObjectName(QStringLiteral("pageProgress"));
    m_progress->setAttribute(Qt::WA_TransparentForMouseEvents);
    layers->addWidget(m_progress, 0, 0, Qt::AlignCenter);
    m_failureBox = new QWidget(area);
    m_failureBox->setObjectName(QStringLiteral("pageFailure"));
    m_failureBox->setAutoFillBackground(true);
    auto *failure = new QVBoxLayout(m_failureBox);
    failure->setContentsMargins(20, 16, 20, 16);
    failure->setSpacing(12);
    m_failureLabel = new PlainLabel(m_failureBox);
    m_failureLabel->setWordWrap(true);
    m_failureLabel->setAlignment(Qt::AlignCenter);
    failure->addWidget(m_failureLabel);
    auto *retry = new KitButton(L("重试"), ButtonRole::primary, true, false, m_failureBox);
    retry->setObjectName(QStringLiteral("pageFailureRetry"));
    retry->setAccessibleName(L("重试"));
    connect(retry, &QAbstractButton::clicked, this, &PagePreview::load);
    failure->addWidget(retry, 0, Qt::AlignHCenter);
    layers->addWidget(m_failureBox, 0, 0, Qt::AlignCenter);
    column->addWidget(area, 1);
    refresh();
}

PagePreview::~PagePreview()
{
    // Every page goes before its profile, as the engine requires: the view's
    // own and each window its script opened. Those came after the profile,
    // so among the children they would go after it.
    m_view->setPage(nullptr);
    const QList<QWebEnginePage *> pages = findChildren<QWebEnginePage *>(Qt::FindDirectChildrenOnly);
    qDeleteAll(pages);
    delete m_profile;
}

QWidget *PagePreview::bannerRow(const QString &name, const QString &symbol, QLabel **label, KitButton *button)
{
    auto *banner = new QWidget(this);
    banner->setObjectName(name);
    banner->setAutoFillBackground(true);
    auto *row = new QHBoxLayout(banner);
    row->setContentsMargins(8, 8, 8, 8);
    row->setSpacing(8);
    auto *icon = new PlainLabel(banner);
    icon->setObjectName(name + QStringLiteral("Symbol"));
    m_icons.append({icon, symbol});
    row->addWidget(icon);
    *label = new PlainLabel(banner);
    (*label)->setFont(fonts::styledFont(TextStyle::caption));
    (*label)->setObjectName(name + QStringLiteral("Text"));
    row->addWidget(*label);
    row->addStretch(1);
    button->setParent(banner);
    row->addWidget(button);
    return banner;
}

void PagePreview::load()
{
    m_failure.reset();
    m_missing.reset();
    m_blocked.reset();
    m_loading = true;
    refresh();
    m_view->load(m_location);
}

void PagePreview::allowNetwork()
{
    if (!m_local || m_networkAllowed)
        return;
    m_networkAllowed = true;
    m_assets->offline = false;
    m_interceptor->offline = false;
    load();
}

bool PagePreview::decide(const pagenavigation::Action &action)
{
    const pagenavigation::Decision decision =
        pagenavigation::decide(action, {.hostFile = m_local,
                                        .entry = m_entry,
                                        .hostPath = m_request.hostPath,
                                        .networkAllowed = m_networkAllowed});
    // A host page leaves its offline state only by the person's own act:
    // a web address it heads for is followed at once only when it is the
    // link the person just clicked in the view; one the page's script
    // followed or opened is asked about first. The navigation itself is
    // refused either way, so the page is asked once the engine's call is
    // over.
    const std::optional<QUrl> leaving = m_local && decision.openLink && pagenavigation::isWebAddress(*decision.openLink)
                                            ? decision.openLink
                                            : (m_local ? decision.openInBrowser : std::nullopt);
    if (leaving) {
        followIfClicked(*leaving, !decision.openLink.has_value());
        return decision.allow;
    }
    if (decision.openLink && m_local && m_request.openLink) {
        const QUrl url = *decision.openLink;
        // Out of the engine's call: the owner may open a preview on it.
        QMetaObject::invokeMethod(
            this, [this, url] { m_request.openLink(url); }, Qt::QueuedConnection);
    }
    if (decision.openInBrowser)
        ReadingBrowser::open(*decision.openInBrowser, m_request.openWithSystem);
    if (decision.loadHere) {
        const QUrl url = *decision.loadHere;
        QMetaObject::invokeMethod(
            this, [this, url] { m_view->load(url); }, Qt::QueuedConnection);
    }
    return decision.allow;
}

void PagePreview::followIfClicked(const QUrl &url, bool inBrowser)
{
    QPointer<PagePreview> self(this);
    m_page->runJavaScript(pagePreviewClickQuery(url), QWebEngineScript::ApplicationWorld,
                          [self, url, inBrowser](const QVariant &clicked) {
                              // An answer given as the page goes finds the
                              // preview part way through its end: what it
                              // does waits for a turn of the loop, which a
                              // preview gone never gets.
                              if (!self)
                                  return;
                              const bool byThePerson = clicked.toBool();
                              QMetaObject::invokeMethod(
                                  self.data(),
                                  [self, url, inBrowser, byThePerson] {
                                      if (byThePerson)
                                          self->follow(url, inBrowser);
                                      else
                                          self->ask(url, inBrowser);
                                  },
                                  Qt::QueuedConnection);
                          });
}

void PagePreview::follow(const QUrl &url, bool inBrowser)
{
    if (inBrowser)
        ReadingBrowser::open(url, m_request.openWithSystem);
    else if (m_request.openLink)
        m_request.openLink(url);
}

void PagePreview::ask(const QUrl &url, bool inBrowser)
{
    m_asking = url;
    m_askingInBrowser = inBrowser;
    refresh();
}

void PagePreview::openAsked()
{
    if (!m_asking)
        return;
    const QUrl url = *m_asking;
    const bool inBrowser = m_askingInBrowser;
    m_asking.reset();
    refresh();
    follow(url, inBrowser);
}

void PagePreview::dismissAsked()
{
    m_asking.reset();
    refresh();
}

void PagePreview::refused(const QString &reported)
{
    if (!m_local)
        return;
    if (m_blocked.report(reported, m_networkAllowed))
        refresh();
}

void PagePreview::assetMissing(const QString &name)
{
    m_missing = name;
    refresh();
}

void PagePreview::downloadRefused(const QUrl &url)
{
    if (!pagenavigation::allowsResponse(m_local, true, false)) {
        if (!url.isEmpty())
            m_location = url;
        m_loading = false;
        m_failure = L("此链接提供下载，请在浏览器中打开。");
        refresh();
    }
}

void PagePreview::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A page once loaded is not loaded again when shown again; one hidden
    // before it finished loading is.
    if (m_view->url().isEmpty() || m_interrupted) {
        m_interrupted = false;
        load();
    }
}

void PagePreview::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    if (m_loading && !m_view->url().isEmpty())
        m_interrupted = true;
    m_view->stop();
}

void PagePreview::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The appearance changed: the colours are asked for again.
    if ((event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) && !m_refreshing)
        refresh();
}

void PagePreview::refresh()
{
    const QScopedValueRollback<bool> refreshing(m_refreshing, true);
    for (const auto &[widget, symbol] : std::as_const(m_icons)) {
        if (auto *button = qobject_cast<QAbstractButton *>(widget)) {
            QIcon icon = Symbols::icon(symbol, ink(&Ink::text), 16);
            icon.addPixmap(Symbols::pixmap(symbol, ink(&Ink::muted, 0.5), 16, devicePixelRatioF()),
                           QIcon::Disabled);
            button->setIcon(icon);
        } else if (auto *label = qobject_cast<QLabel *>(widget))
            label->setPixmap(Symbols::pixmap(symbol, ink(&Ink::muted), 14, devicePixelRatioF()));
    }
    if (m_toolbar) {
        QPalette line = m_divider->palette();
        line.setColor(QPalette::Window, ink(&Ink::line));
        m_divider->setPalette(line);
        m_back->setEnabled(m_canGoBack);
        m_address->setText(m_address->fontMetrics().elidedText(m_location.host(), Qt::ElideMiddle,
                                                               qMax(40, m_address->width())));
        setPlainToolTip(m_address, m_location.host());
        paint::setTextColor(m_address, ink(&Ink::text));
    }
    const QString separator = QStringLiteral(" · ");
    if (m_blockedBanner) {
        const bool shown = !m_networkAllowed && m_blocked.host();
        m_blockedBanner->setVisible(shown);
        if (shown)
            m_blockedLabel->setText(L("已阻止页面联网") + separator + *m_blocked.host());
        m_blockedBanner->setAccessibleName(m_blockedLabel->text());
    }
    if (m_missingBanner) {
        m_missingBanner->setVisible(m_missing.has_value());
        if (m_missing)
            m_missingLabel->setText(L("未载入页面资源") + separator + *m_missing);
        m_missingBanner->setAccessibleName(m_missingLabel->text());
    }
    if (m_askBanner) {
        m_askBanner->setVisible(m_asking.has_value());
        if (m_asking)
            m_askLabel->setText(L("页面想打开网页") + separator + m_asking->host());
        m_askBanner->setAccessibleName(m_askLabel->text());
    }
    for (QWidget *banner : {m_blockedBanner, m_missingBanner, m_askBanner}) {
        if (!banner)
            continue;
        QPalette palette = banner->palette();
        palette.setColor(QPalette::Window, ink(&Ink::surface));
        palette.setColor(QPalette::WindowText, ink(&Ink::text));
        banner->setPalette(palette);
    }
    m_progress->setVisible(m_loading && !m_failure);
    m_failureBox->setVisible(m_failure.has_value());
    if (m_failure) {
        m_failureLabel->setText(*m_failure);
        QPalette palette = m_failureBox->palette();
        palette.setColor(QPalette::Window, ink(&Ink::surface));
        m_failureBox->setPalette(palette);
        paint::setTextColor(m_failureLabel, ink(&Ink::text));
    }
    emit stateChanged();
}
