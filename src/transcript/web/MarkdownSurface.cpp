/*
 * Hosts the reader page in a web view whose profile is shared by every surface and keeps nothing
 * on disk. Its interceptor refuses every request whose scheme is not qrc or data, and the page
 * refuses most navigation. The surface sends no text until the page posts "ready". After that,
 * update records the wanted signature, schedule weighs it against what was sent and what is
 * pending, and render pushes one JSON payload through runJavaScript. The page answers through the
 * channel's "reader" object into receive, which turns heights into a fixed widget height and cache
 * entries and turns the other messages into ReaderActions callbacks.
 */
#include "transcript/web/MarkdownSurface.h"

#include "text/Localization.h"
#include "transcript/ReadingBrowser.h"
#include "transcript/core/ReadingResource.h"
#include "transcript/web/MarkdownHeightCache.h"
#include "ui-kit/Surfaces.h"

#include <QApplication>
#include <QChildEvent>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QVBoxLayout>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestInterceptor>
#include <QWheelEvent>
#include <atomic>
#include <cmath>

namespace {
const QUrl pageUrl(QStringLiteral("qrc:/ReaderAssets/index.html"));
// Counts, for all surfaces together, the requests LocalOnly refused; blockedRequests reads it.
std::atomic_int blocked{0};

// Agent-written Markdown must not fetch anything: only the page's own
// resources load.
class LocalOnly final : public QWebEngineUrlRequestInterceptor
{
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;
    void interceptRequest(QWebEngineUrlRequestInfo &info) override
    {
        const QString scheme = info.requestUrl().scheme();
        // The page and its assets come from qrc and inline resources from data; any other scheme,
        // http included, is refused and counted.
        if (scheme == u"qrc" || scheme == u"data")
            return;
        ++blocked;
        info.block(true);
    }
};

// One profile without storage for every surface: no page state reaches the
// disk.
QWebEngineProfile *readingProfile()
{
    // Built once, on first use, and parented to the application, so it outlives every page that
    // uses it; the profile owns the interceptor.
    static QWebEngineProfile *profile = [] {
        auto *p = new QWebEngineProfile(qApp);
        p->setUrlRequestInterceptor(new LocalOnly(p));
        p->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
        p->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
        return p;
    }();
    return profile;
}

class ReaderPage final : public QWebEnginePage
{
public:
    ReaderPage(QObject *parent, std::function<void(const QUrl &)> onLink)
        : QWebEnginePage(readingProfile(), parent), m_onLink(std::move(onLink))
    {}

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override
    {
        // A clicked link never moves the page: a valid URL goes to the callback, an invalid one is
        // dropped.
        if (type == NavigationTypeLinkClicked) {
            if (m_onLink && url.isValid())
                m_onLink(url);
            return false;
        }
        // Only the main frame may load, only the reader page itself with any fragment, and only
        // through typed or other navigation; reloads, form posts and loads to other addresses are
        // refused.
        return isMainFrame && (type == NavigationTypeTyped || type == NavigationTypeOther) &&
               url.adjusted(QUrl::RemoveFragment) == pageUrl;
    }
    // Console output from the page is dropped.
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString &, int,
                                  const QString &) override
    {}
    // Returning null refuses every request to open a new window or tab.
    QWebEnginePage *createWindow(WebWindowType) override { return nullptr; }

private:
    std::function<void(const QUrl &)> m_onLink;
};
} // namespace

// The object the page posts its messages to.
class ReaderBridge final : public QObject
{
    Q_OBJECT
public:
    explicit ReaderBridge(MarkdownSurface *surface) : QObject(surface), m_surface(surface) {}
    // The page script calls this over the web channel, and the message goes straight to
    // MarkdownSurface::receive.
    Q_INVOKABLE void post(const QVariant &body) { m_surface->receive(body); }

private:
    MarkdownSurface *m_surface;
};

namespace replyprose {
double estimatedHeight(const QString &content, double size)
{
    // Lines are the newlines plus one, clamped to 1–14. A three-line text at size 14 gives 14 ×
    // 1.55 × 3 = 65.1; a one-line text gives 21.7, which is raised to the floor of 28.
    const qsizetype lines = std::clamp<qsizetype>(content.count(u'\n') + 1, 1, 14);
    return std::max(size * 1.55 * double(lines), 28.0);
}

QString cssColor(const QColor &color)
{
    // Converting to RGB first lets colours held in other specs print. Each component is scaled to
    // 0–255 and truncated, so 0.5 gives 127.
    const QColor rgb = color.toRgb();
    return QStringLiteral("rgb(%1,%2,%3)")
        .arg(int(rgb.redF() * 255))
        .arg(int(rgb.greenF() * 255))
        .arg(int(rgb.blueF() * 255));
}
} // namespace replyprose

QVariantMap readerLabels()
{
    // The keys are the names the page looks labels up by. The values are translated on each call,
    // so every render carries the words of the current language.
    return {{QStringLiteral("copy"), L("复制")},          {QStringLiteral("copied"), L("已复制")},
            {QStringLiteral("quote"), L("引用所选内容")}, {QStringLiteral("expand"), L("展开阅读")},
            {QStringLiteral("export"), L("导出 CSV")},    {QStringLiteral("table"), L("表格")},
            {QStringLiteral("code"), L("代码")},          {QStringLiteral("image"), L("查看图片")},
            {QStringLiteral("done"), L("已完成")},        {QStringLiteral("todo"), L("待办")}};
}

ReadingWebView::ReadingWebView(QWidget *parent) : QWebEngineView(parent)
{
    setObjectName(QStringLiteral("readingWebView"));
    setAccessibleName(L("阅读页面"));
}

void ReadingWebView::childEvent(QChildEvent *event)
{
    QWebEngineView::childEvent(event);
    // Wheel events land on the child widgets the view adds, not on the view itself, so each widget
    // child is filtered as it arrives.
    if (event->added() && event->child()->isWidgetType())
        event->child()->installEventFilter(this);
}

bool ReadingWebView::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Wheel) {
        auto *wheel = static_cast<QWheelEvent *>(event);
        const QPoint delta = wheel->angleDelta();
        // Only movement that is mostly vertical is taken over: a delta of (10, 120) leaves the
        // page, while (120, 10) falls through and scrolls inside it. A positive y is an upward
        // scroll, which reports reading.
        if (std::abs(delta.y()) > std::abs(delta.x())) {
            if (delta.y() > 0 && onReading)
                onReading();
            // The event goes two widget levels up, past the surface holding this view; returning
            // true keeps the page from scrolling as well.
            if (QWidget *outer = parentWidget() ? parentWidget()->parentWidget() : nullptr)
                QCoreApplication::sendEvent(outer, event);
            return true;
        }
    }
    return QWebEngineView::eventFilter(watched, event);
}

MarkdownSurface::MarkdownSurface(ReaderActions actions, QWidget *parent)
    : QWidget(parent), m_actions(std::move(actions))
{
    setObjectName(QStringLiteral("markdownSurface"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_web = new ReadingWebView(this);
    // The handler reads m_actions at click time, so actions set later through setActions still
    // apply.
    auto *page = new ReaderPage(m_web, [this](const QUrl &url) {
        if (m_actions.open)
            m_actions.open(url.toString(QUrl::FullyEncoded));
    });
    // A transparent background lets the host's painting show behind the text.
    page->setBackgroundColor(Qt::transparent);
    auto *channel = new QWebChannel(page);
    // The page script reaches ReaderBridge under the name "reader"; the bridge is a child of the
    // surface.
    channel->registerObject(QStringLiteral("reader"), new ReaderBridge(this));
    page->setWebChannel(channel);
    m_web->setPage(page);
    m_web->onReading = [this] {
        if (m_actions.reading)
            m_actions.reading();
    };
    // Nothing sent survives a crash. Clearing m_sent and m_scheduled makes the next schedule
    // render at once, and m_ready being false holds updates until the new page posts "ready".
    connect(page, &QWebEnginePage::renderProcessTerminated, this, [this] {
        // The page starts again and says "ready"; the current text then
        // renders at once.
        m_work.stop();
        m_ready = false;
        m_sent.reset();
        m_scheduled.reset();
        load();
    });
    layout->addWidget(m_web);
    // Each later change restarts this single-shot timer, so a burst of updates renders once, 45 ms
    // after the last one.
    m_work.setSingleShot(true);
    m_work.setInterval(45);
    connect(&m_work, &QTimer::timeout, this, &MarkdownSurface::render);
    load();
}

MarkdownSurface::~MarkdownSurface()
{
    m_work.stop();
}

int MarkdownSurface::blockedRequests()
{
    return blocked.load();
}

QSize MarkdownSurface::sizeHint() const
{
    // The width is only a hint; the height never drops below 28.
    return QSize(640, int(std::ceil(std::max(m_height, 28.0))));
}

void MarkdownSurface::setContentHeight(double height)
{
    m_height = height;
    // Rounding up means 120.2 gets 121 pixels, so the last line is never cut.
    setFixedHeight(int(std::ceil(height)));
    emit heightChanged(height);
}

void MarkdownSurface::load()
{
    // Without the page asset, the raw text shows in a pre element. The & is escaped first, so the
    // &lt; made for < is not escaped a second time.
    if (QFile::exists(QStringLiteral(":/ReaderAssets/index.html"))) {
        m_web->page()->load(pageUrl);
        return;
    }
    // Without the page the text shows as it was written.
    QString text = m_parent ? m_parent->text : QString();
    text.replace(u'&', QStringLiteral("&amp;")).replace(u'<', QStringLiteral("&lt;"));
    m_web->page()->setHtml(QStringLiteral("<pre style='white-space:pre-wrap'>") + text +
                           QStringLiteral("</pre>"));
}

void MarkdownSurface::update(const QString &text, double size, bool dark, QMap<QString, QString> colors,
                             ReadingTypeface typeface)
{
    // Only the wanted state is kept here; language stays empty until schedule fills it in.
    m_parent = Signature{text, size, dark, std::move(colors), typeface, QString()};
    schedule();
}

void MarkdownSurface::schedule()
{
    // Nothing goes out before the page is ready or before there is any text; the "ready" message
    // calls schedule again.
    if (!m_ready || !m_parent)
        return;
    Signature signature = *m_parent;
    // The translated copy label stands in for the interface language, so switching languages makes
    // the signature differ and the page renders again.
    signature.language = L("复制");
    // A pending signature that is equal changes nothing.
    if (m_scheduled && *m_scheduled == signature)
        return;
    m_work.stop();
    m_scheduled = signature;
    // Returning to the signature already sent cancels the pending render without a new one, so
    // toggling back and forth within 45 ms costs nothing.
    if (m_sent && *m_sent == signature)
        return;
    // The first render after a load goes out at once; later changes wait for the timer.
    if (!m_sent)
        render();
    else
        m_work.start();
}

void MarkdownSurface::render()
{
    if (!m_scheduled || !m_parent)
        return;
    // The scheduled signature is marked as sent, but the payload is read from m_parent, and the
    // language from the translator.
    m_sent = m_scheduled;
    QJsonObject colors;
    for (auto it = m_parent->colors.cbegin(); it != m_parent->colors.cend(); ++it)
        colors.insert(it.key(), it.value());
    const QJsonObject payload{{QStringLiteral("text"), m_parent->text},
                              {QStringLiteral("size"), m_parent->size},
                              {QStringLiteral("dark"), m_parent->dark},
                              {QStringLiteral("colors"), colors},
                              {QStringLiteral("font"), readingtypeface::rawValue(m_parent->typeface)},
                              {QStringLiteral("language"), Translator::shared().code()},
                              {QStringLiteral("labels"), QJsonObject::fromVariantMap(readerLabels())}};
    // Counts render calls for renders().
    ++m_renders;
    // The payload is embedded as a compact JSON object literal. The call does nothing when the
    // page has not defined its render function.
    m_web->page()->runJavaScript(
        QStringLiteral("window.razedu && window.razedu.render(%1)")
            .arg(QString::fromUtf8(QJsonDocument(payload).toJson(QJsonDocument::Compact))));
    emit rendered();
}

void MarkdownSurface::receive(const QVariant &body)
{
    const QVariantMap message = body.toMap();
    const QVariant typeValue = message.value(QStringLiteral("type"));
    // Any message without a string type is ignored.
    if (typeValue.typeId() != QMetaType::QString)
        return;
    const QString type = typeValue.toString();
    const QVariant value = message.value(QStringLiteral("value"));
    if (type == u"ready") {
        m_ready = true;
        emit readyChanged();
        schedule();
        return;
    }
    if (type == u"height") {
        bool ok = false;
        const double h = value.toDouble(&ok);
        // Only positive, finite heights below 2,000,000 that differ from the current height by
        // more than 1 are taken: with the current height at 300, a report of 300.6 is ignored and
        // 302 is taken.
        if (!ok || !(h > 0) || !std::isfinite(h) || h >= 2000000 || std::abs(h - m_height) <= 1)
            return;
        QPointer<MarkdownSurface> self(this);
        // The height is applied on a later turn of the event loop, outside the channel call. The
        // QPointer drops the update if the surface is gone, and the cache key uses the text of
        // that moment.
        QTimer::singleShot(0, this, [self, h] {
            if (!self || !self->m_parent)
                return;
            MarkdownHeightCache::store(MarkdownHeightCache::key(self->m_parent->text, self->m_parent->size,
                                                                self->m_parent->typeface),
                                       h);
            self->setContentHeight(h);
            if (self->m_actions.layout)
                self->m_actions.layout();
        });
        return;
    }
    // Hidden or closing surfaces never act.
    if (!m_web || !m_web->isVisible())
        return;
    const bool text = value.typeId() == QMetaType::QString;
    if (type == u"selection") {
        if (m_actions.selection)
            m_actions.selection(value.typeId() == QMetaType::Bool && value.toBool());
    } else if (!text) {
        return;
    } else if (type == u"open") {
        if (m_actions.open)
            m_actions.open(value.toString());
    } else if (type == u"browser") {
        // The browser opens only when ReadingResource::website turns the value into a URL.
        if (auto url = ReadingResource::website(value.toString()))
            ReadingBrowser::open(*url, m_actions.openWithSystem);
    } else if (type == u"quote") {
        // An empty quote is ignored.
        if (!value.toString().isEmpty() && m_actions.quote)
            m_actions.quote(value.toString());
    } else if (type == u"expand") {
        if (m_actions.expand)
            m_actions.expand(value.toString());
    } else if (type == u"copy") {
        copyToClipboard(value.toString(), true);
    } else if (type == u"csv") {
        if (m_actions.exportText)
            m_actions.exportText(value.toString());
    }
}

#include "MarkdownSurface.moc"
