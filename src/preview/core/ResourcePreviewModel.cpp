/*
 * Holds one resource preview's state and drives its load as a coroutine: describe the target
 * through HostClient, fetch or locate its bytes, then decode a text prefix on a worker thread.
 * Each load takes a generation number and a CancelToken, and after every await it checks that the
 * model still exists and that no newer load has started, so a stale load writes nothing. Every
 * state change emits changed(), and content() asks previewrules which view fits. Downloaded copies
 * are tracked in m_copyFolder and deleted when replaced or when the model ends, unless keepCopy()
 * released them.
 */
#include "preview/core/ResourcePreviewModel.h"

#include "host-client/HostClient.h"
#include "outbox/HapticOperation.h"
#include "platform/Clock.h"
#include "text/Localization.h"

#include "platform/CancelToken.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

// Only stores its inputs; nothing is fetched until startLoading() or load().
ResourcePreviewModel::ResourcePreviewModel(ReadingResource target, SavedHost host,
                                           std::shared_ptr<RelayTransport> relay, Conversation session,
                                           Quote onQuote, QObject *parent)
    : QObject(parent), m_target(std::move(target)), m_host(std::move(host)), m_relay(std::move(relay)),
      m_session(std::move(session)),
      m_onQuote(std::move(onQuote))
{}

// Cancelling stops a running download; the load's own pointer check then sees the model gone and
// stops.
ResourcePreviewModel::~ResourcePreviewModel()
{
    if (m_cancel)
        m_cancel->cancel();
    dropCopy();
}

void ResourcePreviewModel::dropCopy()
{
    // Only a folder of our own previews folder: a file read in place on
    // this computer is the host's own and stays.
    if (m_copyFolder.isEmpty())
        return;
    const QString folder = m_copyFolder;
    m_copyFolder.clear();
    // Removes the folder only when its parent is the previews folder, e.g. "<previews>/abc" but
    // not a host path.
    if (QFileInfo(folder).absolutePath() == QFileInfo(HostClient::previewsFolder()).absoluteFilePath())
        QDir(folder).removeRecursively();
}

bool ResourcePreviewModel::isWebPage() const
{
    return ReadingResource::webPage(m_target.path).has_value();
}

bool ResourcePreviewModel::isPage() const
{
    return previewrules::isPage(m_info, m_target.path);
}

// Built from the pairing alone, without the relay, just to ask whether files are read in place.
bool ResourcePreviewModel::hostIsHere() const
{
    return HostClient(m_host.pairing).usesLocalFiles();
}

previewrules::Content ResourcePreviewModel::content() const
{
    return previewrules::content({.loading = m_loading,
                                  .error = m_error,
                                  .info = m_info,
                                  .local = m_local,
                                  .text = m_text,
                                  .raw = m_raw,
                                  .isPage = isPage()});
}

void ResourcePreviewModel::setRaw(bool raw)
{
    // The setters emit only on a real change, so setting the same value again redraws nothing.
    if (raw == m_raw)
        return;
    m_raw = raw;
    emit changed();
}

void ResourcePreviewModel::setPdfQuote(const QString &excerpt)
{
    if (excerpt == m_pdfQuote)
        return;
    m_pdfQuote = excerpt;
    emit changed();
}

void ResourcePreviewModel::setError(const std::optional<QString> &error)
{
    if (error == m_error)
        return;
    m_error = error;
    emit changed();
}

void ResourcePreviewModel::setExportError(const std::optional<QString> &error)
{
    if (error == m_exportError)
        return;
    m_exportError = error;
    emit changed();
}

void ResourcePreviewModel::setSaveError(const std::optional<QString> &error)
{
    if (error == m_saveError)
        return;
    m_saveError = error;
    emit changed();
}

void ResourcePreviewModel::startLoading()
{
    (void)load();
}

QCoro::Task<> ResourcePreviewModel::load()
{
    QPointer<ResourcePreviewModel> self(this);
    // Every await is followed by current(): a load started later bumps the generation and this one
    // falls silent.
    const quint64 generation = ++m_generation;
    // The load this one replaces stops downloading.
    if (m_cancel)
        m_cancel->cancel();
    m_cancel = CancelToken::make();
    // This load keeps its own token, since m_cancel is replaced by the next load.
    const std::shared_ptr<CancelToken> cancel = m_cancel;
    const auto current = [&self, generation] { return self && self->m_generation == generation; };
    const HapticOperation feedback(QUuid::createUuid().toString(QUuid::WithoutBraces), false);
    Clock &clock = Clock::shared();
    const double started = clock.uptime();
    // Clearing the error and emitting shows progress at once, even when a previous load failed.
    m_loading = true;
    m_error.reset();
    emit changed();

    // Held in the coroutine frame, so code after each await needs no member of a model that may be
    // gone.
    const HostClient client(m_host.pairing, m_relay);
    const ReadingResource target = m_target;
    const Conversation session = m_session;
    const QString notice = L("预览仅显示前 1 MB，请打开原文件查看全部。");
    try {
        ResourceInfo info = co_await client.resource(target, session);
        if (!current())
            co_return;
        m_info = info;
        // A folder is located only on this computer; it is never downloaded, and no size check or
        // text read applies.
        if (info.kind == u"directory") {
            if (client.usesLocalFiles()) {
                QString folder = co_await client.resourceFile(info, session, cancel);
                if (!current())
                    co_return;
                m_local = folder;
            }
            m_loading = false;
            emit changed();
            co_return;
        }
        // Checked before the download; the thrown error lands in the catch below as this load's
        // error.
        if (isPage() && info.size > previewrules::pageSizeLimit)
            throw HostError(L("文件超过 30 MB，请在主机上打开"));
        QString url = co_await client.resourceFile(info, session, cancel);
        if (!current()) {
            // A copy nobody will show.
            if (!client.usesLocalFiles())
                QDir(QFileInfo(url).absolutePath()).removeRecursively();
            co_return;
        }
        // The previous load's copy goes before the new one is recorded; files read in place are
        // never recorded.
        dropCopy();
        if (!client.usesLocalFiles())
            m_copyFolder = QFileInfo(url).absolutePath();
        m_local = url;
        if (info.kind == u"text" || info.kind == u"markdown" || isPage()) {
            // Held in a local: a temporary inside the awaited expression
            // is destroyed twice by this compiler's coroutines.
            // The whole text (copied or rendered as Markdown) is decoded
            // off the interface thread too.
            QFuture<std::pair<previewrules::PreviewText, QString>> reading = QtConcurrent::run([url, notice] {
                previewrules::PreviewText read = previewrules::readPreviewText(url, notice);
                QString text = read.text();
                return std::pair{std::move(read), std::move(text)};
            });
            std::pair<previewrules::PreviewText, QString> read = co_await reading;
            if (!current())
                co_return;
            m_text = std::move(read.second);
            m_textLines = std::move(read.first.lines);
        }
        // A named line forces the source view, since content() rules out page and Markdown while
        // raw is on.
        if (m_target.line)
            m_raw = true;
        // A load of 1.5 seconds or more ends with the success feedback, a quicker one with the
        // plain action feedback.
        feedback.finish(clock.uptime() - started >= 1.5 ? HapticKind::success : HapticKind::action);
        m_loading = false;
        emit changed();
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        // A load replaced or ended says nothing over the live one.
        if (!current())
            co_return;
        m_error = failureDescription(failure);
        feedback.fail(failure);
        m_loading = false;
        emit changed();
    }
}

void ResourcePreviewModel::quote(const QString &excerpt, std::optional<qint64> line)
{
    // The quote is handed over before closeRequested, while the model still holds m_info.
    Haptics::play(HapticKind::action);
    if (m_onQuote)
        m_onQuote(previewrules::quote(previewrules::filePath(m_info, m_target.path), line, excerpt));
    emit closeRequested();
}

void ResourcePreviewModel::open(const QString &link)
{
    if (previewrules::linkOpening(link) == previewrules::LinkOpening::system) {
        emit systemOpenRequested(QUrl(link));
        return;
    }
    const QString folder = previewrules::fileFolder(m_info, m_target.path);
    // Relative links resolve against the file's folder; an empty folder passes no base.
    emit nestedRequested(
        ReadingResource(link, folder.isEmpty() ? std::nullopt : std::optional<QString>(folder)));
}

void ResourcePreviewModel::openAddress(const QUrl &url)
{
    // The address is passed fully encoded, with no folder to resolve against.
    emit nestedRequested(ReadingResource(url.toString(QUrl::FullyEncoded), std::nullopt));
}
