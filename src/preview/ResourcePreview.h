#pragma once

#include "model/Conversation.h"
#include "model/ReadingResource.h"
#include "model/SavedHost.h"
#include "platform/ModuleLoader.h"
#include "transcript/core/ReaderActions.h"

#include <QDialog>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

class QHBoxLayout;
class QLabel;
class QMenu;
class QStackedLayout;
class QToolButton;
class QVBoxLayout;
class RelayTransport;
class KitButton;
class PdfViewPlugin;
class ResourcePreviewModel;

// What the desktop does with a previewed file beyond the application: open
// an address or a file with its default application, show a file in the
// file manager, and save a copy where the user chooses.
struct PreviewDesktop
{
    ReaderActions::Opener open;
    std::function<bool(const QString &path)> reveal;
    // Asks over `parent` where to save a copy of `name`: the path chosen,
    // none when cancelled or when the chooser went unanswered with its
    // window. The preview may be gone by the time it answers, so the task
    // must not need `parent` after it first waits.
    using SavePath =
        std::function<QCoro::Task<std::optional<QString>>(QWidget *parent, QString name, QString filter)>;
    SavePath savePath;
    // The PDF renderer: the PDF view's module, opened on the first PDF.
    // Empty means this build's module (previewmodules::pdf()).
    std::function<moduleloader::OpenedAs<PdfViewPlugin>()> pdfView;

    // This desktop's: its URL handlers, the file manager's service (else
    // the folder opened), and the toolkit's save chooser.
    static PreviewDesktop system();
};

// A page shown inside a preview: a web page by its address, or a host page
// from its local copy with its own files from the host. Made by the web
// module where the window is composed; without one a page shows its source.
struct PreviewPageRequest
{
    std::optional<QUrl> website;
    QString file;     // the local copy of a host page
    QString hostPath; // the page's path on the host
    SavedHost host;
    std::shared_ptr<RelayTransport> relay; // which a relayed host's page assets are read through
    Conversation session;
    std::function<void(const QUrl &url)> openLink; // links that leave a host page
    ReaderActions::Opener openWithSystem;
};
using PreviewPageSurface = std::function<QWidget *(const PreviewPageRequest &request, QWidget *parent)>;

// The sheet that previews one file of a host or one web page that a reply
// or a run links to: a header naming the host and the file, then the file
// as numbered source lines, rendered Markdown, a PDF, an image or a file
// card, or the page itself; a file menu to copy, quote, save, open or show
// it; nested previews for links followed inside it. Quotes reach `onQuote`.
class ResourcePreview final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ResourcePreview)
public:
    ResourcePreview(ReadingResource target, SavedHost host, std::shared_ptr<RelayTransport> relay,
                    Conversation session, std::function<void(const QString &text)> onQuote,
                    PreviewPageSurface pages = {},
                    PreviewDesktop desktop = PreviewDesktop::system(), QWidget *parent = nullptr);
    ~ResourcePreview() override;

    ResourcePreviewModel &model() const { return *m_model; }
    // The file menu as it stands now (rebuilt on every change).
    QMenu *fileMenu() const { return m_menu; }
    // The reading callbacks of the views inside: open, quote, expand, export.
    ReaderActions actions();
    // The nested preview on top, while one is open.
    ResourcePreview *nested() const { return m_nested; }
    // Saves a table's comma-separated text where the user chooses; ends
    // once it is written, or cancelled.
    QCoro::Task<> exportTable(QString csv);
    // Saves a copy of the previewed file `local` where the user chooses;
    // ends once it is copied, or cancelled.
    QCoro::Task<> saveCopy(QString local);

signals:
    void contentChanged();

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void refresh();
    void rebuildContent();
    void rebuildMenu();
    void setPageControls(bool page, bool local);
    void makePagePicker();
    void openNested(const ReadingResource &resource);
    QWidget *pageSurface(const PreviewPageRequest &request);

    ResourcePreviewModel *m_model;
    PreviewPageSurface m_pages;
    PreviewDesktop m_desktop;
    QWidget *m_bar;
    KitButton *m_done;
    QLabel *m_title;
    QToolButton *m_menuButton;
    QMenu *m_menu;
    QWidget *m_header = nullptr;
    QLabel *m_headerTitle = nullptr;
    QLabel *m_headerSize = nullptr;
    QHBoxLayout *m_headerRow = nullptr;
    QWidget *m_modePicker = nullptr;
    QToolButton *m_renderedMode = nullptr;
    QToolButton *m_sourceMode = nullptr;
    KitButton *m_openInBrowser = nullptr;
    QLabel *m_exportError = nullptr;
    QVBoxLayout *m_contentHolder;
    QWidget *m_content = nullptr;
    QString m_contentKey;
    QPointer<ResourcePreview> m_nested;
    // A host page's view, kept while its source is shown.
    QPointer<QWidget> m_page;
    std::optional<QString> m_pageFile;
    bool m_started = false;
};
