#pragma once

#include "model/Conversation.h"
#include "model/ReadingResource.h"
#include "model/SavedHost.h"
#include "preview/core/PreviewRules.h"

#include <QObject>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

// The state of one resource preview and its loading: the host's description
// of the target, a local file with its bytes, the text of a text file, and
// what the reading views inside it ask for (quotes, nested previews). The
// sheet draws it; tests drive it against a host.
class CancelToken;
class RelayTransport;

class ResourcePreviewModel final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ResourcePreviewModel)
public:
    using Quote = std::function<void(const QString &text)>;

    // A relayed host's file is read through `relay`.
    ResourcePreviewModel(ReadingResource target, SavedHost host, std::shared_ptr<RelayTransport> relay,
                         Conversation session, Quote onQuote, QObject *parent = nullptr);
    ~ResourcePreviewModel() override;

    const ReadingResource &target() const { return m_target; }
    const SavedHost &host() const { return m_host; }
    const std::shared_ptr<RelayTransport> &relay() const { return m_relay; }
    const Conversation &session() const { return m_session; }
    const Quote &onQuote() const { return m_onQuote; }

    const std::optional<ResourceInfo> &info() const { return m_info; }
    const std::optional<QString> &local() const { return m_local; }
    const std::optional<QString> &text() const { return m_text; }
    const SourceLines &textLines() const { return m_textLines; }
    const std::optional<QString> &error() const { return m_error; }
    bool loading() const { return m_loading; }
    bool raw() const { return m_raw; }
    const QString &pdfQuote() const { return m_pdfQuote; }
    // A failed table export: shown on its own line, the content stays.
    const std::optional<QString> &exportError() const { return m_exportError; }
    // A copy of the file that could not be saved, on the same line.
    const std::optional<QString> &saveError() const { return m_saveError; }

    bool isWebPage() const;
    bool isPage() const;
    bool hostIsHere() const;
    previewrules::Content content() const;

    void setRaw(bool raw);
    void setPdfQuote(const QString &excerpt);
    void setError(const std::optional<QString> &error);
    void setExportError(const std::optional<QString> &error);
    void setSaveError(const std::optional<QString> &error);

    // Reads the description, then the bytes (in place on this computer,
    // else a downloaded copy), then a text file's text. A newer load or the
    // model's end stops an older one: its download is cancelled, and what
    // it ends with changes nothing. A downloaded copy goes with the model
    // or with the load that replaces it.
    QCoro::Task<> load();
    // Starts load() and keeps it going while the model lives.
    void startLoading();
    // The downloaded copy was handed to another application: it stays
    // after the preview (the previews folder's own cleaning takes it).
    void keepCopy() { m_copyFolder.clear(); }

    // Hands a quote of the file with `excerpt` to the composer and asks the
    // sheet to close. `line` is the line the quote links to: the target's
    // line unless a quoted line names its own.
    void quote(const QString &excerpt, std::optional<qint64> line);
    void quote(const QString &excerpt) { quote(excerpt, m_target.line); }
    // A link followed inside the file: mail and telephone links go to the
    // system, anything else opens a nested preview resolved against the
    // file's folder.
    void open(const QString &link);
    // A link followed out of a host page: its address as written.
    void openAddress(const QUrl &url);

signals:
    void changed();
    void closeRequested();
    void nestedRequested(const ReadingResource &resource);
    void systemOpenRequested(const QUrl &url);

private:
    void dropCopy();

    ReadingResource m_target;
    SavedHost m_host;
    std::shared_ptr<RelayTransport> m_relay;
    Conversation m_session;
    Quote m_onQuote;
    std::optional<ResourceInfo> m_info;
    std::optional<QString> m_local;
    std::optional<QString> m_text;
    SourceLines m_textLines;
    std::optional<QString> m_error;
    bool m_loading = true;
    bool m_raw = false;
    QString m_pdfQuote;
    std::optional<QString> m_exportError;
    std::optional<QString> m_saveError;
    quint64 m_generation = 0;
    std::shared_ptr<CancelToken> m_cancel;
    // The folder of this model's downloaded copy, removed with it.
    QString m_copyFolder;
    std::optional<QCoro::Task<>> m_running;
};
