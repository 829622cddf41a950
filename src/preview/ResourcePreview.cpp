/*
 * Shows a modal preview of one resource, either a file on a host or a web page, with a bar, a path
 * header for files, an error line and a swappable content view. ResourcePreviewModel holds all the
 * state. Its changed signal, like a look or language change, runs refresh, which restyles the
 * fixed widgets, rebuilds the actions menu from previewrules::menuItems and swaps the content
 * widget only when the relevant state changed. PreviewDesktop bundles the desktop seams (open,
 * reveal, save chooser, PDF view) so that they can be replaced; system() gives the real ones. A
 * file starts loading on the first show. Saves and exports are coroutines that look at the dialog
 * again only through a QPointer after the chooser returns. Nested previews are limited to one per
 * outermost preview.
 */
#include "preview/ResourcePreview.h"

#include "outbox/HapticOperation.h"
#include "platform/UserError.h"
#include "preview/PdfViewPlugin.h"
#include "preview/PreviewModules.h"
#include "preview/SourceView.h"
#include "preview/SystemFilePreview.h"
#include "preview/core/PreviewRules.h"
#include "preview/core/ResourcePreviewModel.h"
#include "text/Localization.h"
#include "transcript/CentredReadingColumn.h"
#include "transcript/ExpandedReadingView.h"
#include "transcript/ReadingBrowser.h"
#include "transcript/TranscriptProse.h"
#include "ui-kit/Buttons.h"
#include "ui-kit/ErrorLine.h"
#include "ui-kit/FileChooser.h"
#include "ui-kit/Fonts.h"
#include "ui-kit/KitSheet.h"
#include "ui-kit/Paint.h"
#include "ui-kit/PlainLabel.h"
#include "ui-kit/PopupMenus.h"
#include "ui-kit/SpinningRing.h"
#include "ui-kit/Surfaces.h"
#include "ui-kit/Symbols.h"

#include <QButtonGroup>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QSaveFile>
#include <QScrollArea>
#include <QToolButton>
#include <QUuid>
#include <QVBoxLayout>

using previewrules::Content;
using previewrules::MenuItem;

namespace {
// Gives each menu item a fixed object name for its QAction; the return after the switch covers a
// value outside the listed cases.
QString menuName(MenuItem item)
{
    switch (item) {
    case MenuItem::toggleSource:
        return QStringLiteral("previewMenuSource");
    case MenuItem::copyText:
        return QStringLiteral("previewMenuCopyText");
    case MenuItem::copyPath:
        return QStringLiteral("previewMenuCopyPath");
    case MenuItem::quoteFile:
        return QStringLiteral("previewMenuQuoteFile");
    case MenuItem::quoteSelection:
        return QStringLiteral("previewMenuQuoteSelection");
    case MenuItem::share:
        return QStringLiteral("previewMenuSaveCopy");
    case MenuItem::openWithDefault:
        return QStringLiteral("previewMenuOpen");
    case MenuItem::reveal:
        return QStringLiteral("previewMenuReveal");
    case MenuItem::locateInEditor:
        return QStringLiteral("previewMenuEditor");
    }
    return QString();
}

// Gives the symbol name for an item's icon; toggleSource and quoteSelection take the default and
// get an empty name, which rebuildMenu reads as no icon.
QString menuSymbol(MenuItem item)
{
    switch (item) {
    case MenuItem::copyText:
        return QStringLiteral("doc.on.doc");
    case MenuItem::copyPath:
        return QStringLiteral("link");
    case MenuItem::quoteFile:
        return QStringLiteral("quote.bubble");
    case MenuItem::share:
        return QStringLiteral("square.and.arrow.up");
    case MenuItem::openWithDefault:
        return QStringLiteral("arrow.up.forward.app");
    case MenuItem::reveal:
        return QStringLiteral("folder");
    case MenuItem::locateInEditor:
        return QStringLiteral("chevron.left.forwardslash.chevron.right");
    default:
        return QString();
    }
}

// Centres one or two widgets vertically between equal stretches and horizontally by alignment. The
// layout reparents the widgets into the box, which is why callers may create them without a
// parent.
QWidget *centredNotice(QWidget *parent, const QString &name, QWidget *first, QWidget *second = nullptr)
{
    auto *box = new QWidget(parent);
    box->setObjectName(name);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(12);
    column->addStretch(1);
    column->addWidget(first, 0, Qt::AlignHCenter);
    if (second)
        column->addWidget(second, 0, Qt::AlignHCenter);
    column->addStretch(1);
    return box;
}

// Makes a plain label in a text style, coloured by the Ink field named through a member pointer
// such as &Ink::muted.
QLabel *previewLabel(const QString &text, TextStyle style, InkColor Ink::*field, QWidget *parent)
{
    auto *label = new PlainLabel(text, parent);
    label->setFont(fonts::styledFont(style));
    paint::setTextColor(label, ink(field));
    return label;
}

// The toolkit's save chooser, modal over the preview and gone with it.
QCoro::Task<std::optional<QString>> chosenSavePath(QWidget *parent, QString name, QString filter)
{
    // Describes a single save-file request. The proposed name and the filter are moved in from
    // by-value parameters, which the coroutine frame owns across its suspension.
    FileChoice choice;
    choice.kind = FileChoice::Kind::saveFile;
    choice.title = L("保存副本");
    choice.proposed = std::move(name);
    choice.filter = std::move(filter);
    choice.objectName = QStringLiteral("previewSaveChooser");
    // Asked before the wait: GCC 12 may destroy twice a temporary argument
    // of a call made inside a co_await expression.
    QCoro::Task<QStringList> choosing = chooseFiles(parent, std::move(choice));
    const QStringList chosen = co_await std::move(choosing);
    // An empty list means the chooser was cancelled and becomes nullopt; otherwise only the first
    // path is used.
    if (chosen.isEmpty())
        co_return std::nullopt;
    co_return chosen.first();
}
} // namespace

// Builds the seams that reach the real desktop: opening a URL through QDesktopServices, revealing
// a file through the session bus, and the toolkit's save chooser.
PreviewDesktop PreviewDesktop::system()
{
    PreviewDesktop desktop;
    desktop.open = [](const QUrl &url) { return QDesktopServices::openUrl(url); };
    desktop.reveal = [](const QString &path) {
        // The file manager's own service selects the file; without one the
        // folder that holds it opens.
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
            QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
        // ShowItems takes the file URIs to select and a startup id, which is passed empty here.
        call << QStringList{QUrl::fromLocalFile(path).toString()} << QString();
        // Waits at most 3000 ms. Any reply that is not a normal reply (an error, a timeout, no
        // such service) falls back to opening the folder that holds the file.
        const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 3000);
        if (reply.type() == QDBusMessage::ReplyMessage)
            return true;
        return QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absolutePath()));
    };
    desktop.savePath = [](QWidget *parent, QString name, QString filter) {
        return chosenSavePath(parent, std::move(name), std::move(filter));
    };
    return desktop;
}

// Builds the fixed frame once: a bar with Done, a title and the actions menu, a header for files
// only, an error line, and an empty holder that rebuildContent fills. The model is a child of the
// dialog and is deleted with it.
ResourcePreview::ResourcePreview(ReadingResource target, SavedHost host, std::shared_ptr<RelayTransport> relay,
                                 Conversation session, std::function<void(const QString &)> onQuote,
                                 PreviewPageSurface pages, PreviewDesktop desktop, QWidget *parent)
    : QDialog(parent), m_model(new ResourcePreviewModel(std::move(target), std::move(host), std::move(relay),
                                                        std::move(session), std::move(onQuote), this)),
      m_pages(std::move(pages)), m_desktop(std::move(desktop))
{
    setObjectName(QStringLiteral("resourcePreview"));
    setWindowModality(Qt::WindowModal);
    // The dialog is deleted when it closes, so callbacks that may run after that hold it through a
    // QPointer and check it first.
    setAttribute(Qt::WA_DeleteOnClose);
    setMinimumSize(620, 500);
    resize(920, 760);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_bar = new QWidget(this);
    m_bar->setObjectName(QStringLiteral("resourcePreviewBar"));
    auto *bar = new QHBoxLayout(m_bar);
    bar->setContentsMargins(14, 10, 14, 10);
    bar->setSpacing(12);
    m_done = new KitButton(L("完成"), ButtonRole::secondary, true, false, m_bar);
    m_done->setObjectName(QStringLiteral("resourcePreviewDone"));
    connect(m_done, &QAbstractButton::clicked, this, &QDialog::accept);
    bar->addWidget(m_done);
    m_title = new PlainLabel(m_bar);
    m_title->setObjectName(QStringLiteral("resourcePreviewTitle"));
    m_title->setAlignment(Qt::AlignCenter);
    m_title->setTextInteractionFlags(Qt::TextSelectableByMouse);
    bar->addWidget(m_title, 1);
    m_menuButton = new QToolButton(m_bar);
    m_menuButton->setObjectName(QStringLiteral("resourcePreviewMenu"));
    m_menuButton->setAutoRaise(true);
    m_menu = new QMenu(m_menuButton);
    m_menu->setObjectName(QStringLiteral("resourcePreviewMenuList"));
    // Opened without a loop of its own: the preview may go while its menu is
    // open, and a press (a screen reader's among them) returns at once.
    popupmenus::attach(m_menuButton, m_menu);
    bar->addWidget(m_menuButton);
    column->addWidget(m_bar);

    // A web page has no path or size to show, so it gets no header and m_header stays null.
    // refresh and paintEvent test m_header before using it.
    if (!m_model->isWebPage()) {
        m_header = new QWidget(this);
        m_header->setObjectName(QStringLiteral("resourcePreviewHeader"));
        m_header->setAutoFillBackground(true);
        auto *header = new QHBoxLayout(m_header);
        header->setContentsMargins(12, 12, 12, 12);
        header->setSpacing(12);
        auto *lines = new QVBoxLayout();
        lines->setSpacing(4);
        m_headerTitle = new PlainLabel(m_header);
        m_headerTitle->setObjectName(QStringLiteral("resourcePreviewPath"));
        m_headerTitle->setTextInteractionFlags(Qt::TextSelectableByMouse);
        m_headerTitle->setMinimumWidth(80);
        m_headerSize = new PlainLabel(m_header);
        m_headerSize->setObjectName(QStringLiteral("resourcePreviewSize"));
        lines->addWidget(m_headerTitle);
        lines->addWidget(m_headerSize);
        header->addLayout(lines, 1);

        // The page's picker and browser button are made once the file is
        // known to be a page: nothing that does not apply is in the header,
        // for the eye or for a screen reader.
        m_headerRow = header;
        column->addWidget(m_header);
    }

    // A single line shared by export and save failures; refresh shows it while either error is
    // set.
    m_exportError = new PlainLabel(this);
    m_exportError->setObjectName(QStringLiteral("previewExportError"));
    m_exportError->setWordWrap(true);
    m_exportError->setContentsMargins(16, 6, 16, 6);
    m_exportError->hide();
    column->addWidget(m_exportError);

    // Holds the one current content widget and gives it all the remaining height.
    m_contentHolder = new QVBoxLayout();
    m_contentHolder->setContentsMargins(0, 0, 0, 0);
    column->addLayout(m_contentHolder, 1);

    // Model changes, look changes and language changes all go through refresh, which reads every
    // text and colour again.
    connect(m_model, &ResourcePreviewModel::changed, this, &ResourcePreview::refresh);
    connect(m_model, &ResourcePreviewModel::closeRequested, this, &QDialog::accept);
    connect(m_model, &ResourcePreviewModel::nestedRequested, this, &ResourcePreview::openNested);
    connect(m_model, &ResourcePreviewModel::systemOpenRequested, this, [this](const QUrl &url) {
        // The model asks for a system open; nothing happens when there is no open seam.
        if (m_desktop.open)
            m_desktop.open(url);
    });
    connect(&Look::shared(), &Look::changed, this, &ResourcePreview::refresh);
    connect(&Translator::shared(), &Translator::languageChanged, this, &ResourcePreview::refresh);
    // Scopes haptic feedback to this resource: "resource:" followed by its id in upper case,
    // without braces.
    hapticScope(this,
                QStringLiteral("resource:") + m_model->target().id.toString(QUuid::WithoutBraces).toUpper());
    KitSheet::returnsFocus(this);
    // Run once here so that the title, header and content match the model before the first show.
    refresh();
}

ResourcePreview::~ResourcePreview() = default;

// Loading waits for the first show, not the constructor. m_started keeps a later hide and show
// from loading again.
void ResourcePreview::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!m_started) {
        m_started = true;
        m_done->setFocus(Qt::OtherFocusReason);
        // A web page loads in its own view; a file is read from the host.
        if (!m_model->isWebPage())
            m_model->startLoading();
    }
}

// Callbacks for the reading views inside the preview. Each one holds the dialog by QPointer, so a
// view that outlives the dialog calls nothing. expand opens a sheet over the dialog with a fresh
// set of these same actions, so a passage can be expanded again from inside the sheet.
ReaderActions ResourcePreview::actions()
{
    ReaderActions actions(m_desktop.open);
    QPointer<ResourcePreview> self(this);
    actions.open = [self](const QString &link) {
        if (self)
            self->m_model->open(link);
    };
    actions.quote = [self](const QString &passage) {
        if (self)
            self->m_model->quote(passage);
    };
    actions.expand = [self](const QString &markdown) {
        if (!self)
            return;
        auto *sheet = new ExpandedReadingView(ExpandedPassage(markdown), self->actions(), self);
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        sheet->open();
        Haptics::play(HapticKind::action);
    };
    actions.exportText = [self](const QString &csv) {
        if (self)
            self->exportTable(csv);
    };
    return actions;
}

QCoro::Task<> ResourcePreview::exportTable(QString csv)
{
    // The chooser's wait runs the application's loop, where the preview may
    // go (its conversation replaced by a sync): the seam is held here for
    // the wait, and the preview is looked at again only through `self`.
    const PreviewDesktop::SavePath savePath = m_desktop.savePath;
    // Without a save seam the export does nothing, not even haptic feedback.
    if (!savePath)
        co_return;
    QPointer<ResourcePreview> self(this);
    // The feedback operation is made before the wait and lives through it; below it is either
    // finished as a success or failed.
    const HapticOperation feedback(QUuid::createUuid().toString(QUuid::WithoutBraces), false);
    QCoro::Task<std::optional<QString>> asking =
        savePath(this, QStringLiteral("table.csv"), L("逗号分隔文本 (*.csv)"));
    const std::optional<QString> path = co_await std::move(asking);
    // A cancelled dialog is no failure: nothing changes.
    if (!path)
        co_return;
    // The table is this call's own copy: it is written even when the
    // preview has gone meanwhile, only its outcome has nowhere to show.
    QSaveFile file(*path);
    // QSaveFile replaces the target only when commit succeeds, and a write shorter than the UTF-8
    // bytes also counts as a failure.
    const QByteArray bytes = csv.toUtf8();
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        // errorString is read before the QSaveFile goes; its destructor drops the temporary file
        // of a failed save.
        const QString message = file.errorString();
        feedback.fail(std::make_exception_ptr(FileError(*path, message)));
        // The failure shows on its own line; the file stays on screen.
        if (self)
            self->m_model->setExportError(message);
        co_return;
    }
    feedback.finish(HapticKind::success);
    // A successful export clears any earlier export error.
    if (self)
        self->m_model->setExportError(std::nullopt);
}

// Copies the local file to a path picked in the save chooser, proposing the file's own name and no
// filter. previewrules::saveCopy returns a message on failure and nullopt on success, and that
// message is what the model shows.
QCoro::Task<> ResourcePreview::saveCopy(QString local)
{
    const PreviewDesktop::SavePath savePath = m_desktop.savePath;
    if (!savePath)
        co_return;
    QPointer<ResourcePreview> self(this);
    QCoro::Task<std::optional<QString>> asking = savePath(this, QFileInfo(local).fileName(), QString());
    const std::optional<QString> chosen = co_await std::move(asking);
    // A cancelled dialog is no failure: nothing changes.
    if (!chosen)
        co_return;
    // Copied by path alone, so also when the preview has gone meanwhile (a
    // downloaded copy goes with the preview, and then the copy fails with
    // nobody to tell).
    const HapticOperation feedback(QUuid::createUuid().toString(QUuid::WithoutBraces), false);
    if (const std::optional<QString> failure = previewrules::saveCopy(local, *chosen)) {
        feedback.fail(std::make_exception_ptr(FileError(*chosen, *failure)));
        if (self)
            self->m_model->setSaveError(*failure);
        co_return;
    }
    feedback.finish(HapticKind::success);
    if (self)
        self->m_model->setSaveError(std::nullopt);
}

void ResourcePreview::openNested(const ReadingResource &resource)
{
    // One nested preview at a time: a link followed inside the nested one
    // takes its place above the first preview instead of stacking another.
    if (auto *outer = qobject_cast<ResourcePreview *>(parentWidget())) {
        // The request climbs to the outermost preview, the first one whose parent is not a
        // preview; only that one keeps m_nested.
        outer->openNested(resource);
        return;
    }
    // m_nested is cleared before the old preview closes, so nothing reaches it while it goes;
    // closing with delete-on-close set deletes it.
    if (m_nested) {
        ResourcePreview *replaced = m_nested;
        m_nested = nullptr;
        replaced->setAttribute(Qt::WA_DeleteOnClose);
        replaced->close();
    }
    // The nested preview shares this one's host, relay, conversation, quote callback, page surface
    // and desktop seams. It is a child of this dialog, which is how the parent check above finds
    // the outer preview.
    auto *nested = new ResourcePreview(resource, m_model->host(), m_model->relay(), m_model->session(),
                                       m_model->onQuote(), m_pages, m_desktop, this);
    m_nested = nested;
    nested->open();
}

// Asks the page seam for a view. The result is nullptr when there is no seam or the seam gives no
// view, and rebuildContent then falls back.
QWidget *ResourcePreview::pageSurface(const PreviewPageRequest &request)
{
    if (m_pages)
        if (QWidget *surface = m_pages(request, this))
            return surface;
    return nullptr;
}

void ResourcePreview::setPageControls(bool page, bool local)
{
    // Controls are removed by delete. The segment pointers belong to children of the picker, so
    // they are cleared with it.
    if (!page) {
        delete m_modePicker;
        m_modePicker = nullptr;
        m_renderedMode = nullptr;
        m_sourceMode = nullptr;
    }
    if (!page || !local) {
        delete m_openInBrowser;
        m_openInBrowser = nullptr;
    }
    // makePagePicker adds to m_headerRow, which exists only with a header; refresh calls this only
    // inside its header check.
    if (page && !m_modePicker)
        makePagePicker();
    if (page && local && !m_openInBrowser) {
        m_openInBrowser = new KitButton(L("在浏览器中打开"), ButtonRole::secondary, true, false, m_header);
        m_openInBrowser->setObjectName(QStringLiteral("openLocalPageInBrowser"));
        connect(m_openInBrowser, &QAbstractButton::clicked, this, [this] {
            // Acts only while a local copy exists, and asks the model to keep that copy before
            // handing the file to the browser.
            if (m_model->local()) {
                m_model->keepCopy();
                ReadingBrowser::openLocalPage(QUrl::fromLocalFile(*m_model->local()), m_desktop.open);
            }
        });
        m_headerRow->addWidget(m_openInBrowser);
        // Made once the copy is there: Tab still reaches it from the picker.
        if (m_sourceMode)
            setTabOrder(m_sourceMode, m_openInBrowser);
    }
}

void ResourcePreview::makePagePicker()
{
    m_modePicker = new QWidget(m_header);
    m_modePicker->setObjectName(QStringLiteral("pagePreviewMode"));
    auto *segments = new QHBoxLayout(m_modePicker);
    segments->setContentsMargins(0, 0, 0, 0);
    segments->setSpacing(0);
    auto *group = new QButtonGroup(m_modePicker);
    group->setExclusive(true);
    m_renderedMode = new QToolButton(m_modePicker);
    m_renderedMode->setObjectName(QStringLiteral("pagePreviewModeRendered"));
    m_sourceMode = new QToolButton(m_modePicker);
    m_sourceMode->setObjectName(QStringLiteral("pagePreviewModeSource"));
    for (QToolButton *segment : {m_renderedMode, m_sourceMode}) {
        segment->setCheckable(true);
        segment->setToolButtonStyle(Qt::ToolButtonTextOnly);
        group->addButton(segment);
        segments->addWidget(segment);
    }
    connect(m_renderedMode, &QToolButton::clicked, this, [this] { m_model->setRaw(false); });
    connect(m_sourceMode, &QToolButton::clicked, this, [this] { m_model->setRaw(true); });
    m_headerRow->addWidget(m_modePicker);
}

// Applies every text, font and colour again from the model, Look and Translator, then rebuilds the
// menu and the content. It runs on every model change, so rebuildContent's key check is what keeps
// the content view from being remade each time.
void ResourcePreview::refresh()
{
    const ResourcePreviewModel &model = *m_model;
    const bool here = model.hostIsHere();
    setWindowTitle(previewrules::title(model.target(), model.info()));
    m_title->setText(previewrules::title(model.target(), model.info()));
    m_title->setFont(fonts::styledFont(TextStyle::headline));
    paint::setTextColor(m_title, ink(&Ink::text));
    m_done->setText(L("完成"));
    m_done->setAccessibleName(L("完成"));
    // The menu button is hidden for web pages, whose menu rebuildMenu leaves empty.
    m_menuButton->setVisible(!model.isWebPage());
    m_menuButton->setIcon(Symbols::icon(QStringLiteral("ellipsis.circle"), ink(&Ink::muted), 18));
    m_menuButton->setAccessibleName(L("文件操作"));
    setPlainToolTip(m_menuButton, L("文件操作"));

    if (m_header) {
        QPalette palette = m_header->palette();
        palette.setColor(QPalette::Window, ink(&Ink::surface));
        m_header->setPalette(palette);
        const QString path =
            previewrules::headerTitle(model.host().hostLabel(), model.info(), model.target().path);
        m_headerTitle->setText(m_headerTitle->fontMetrics().elidedText(path, Qt::ElideMiddle,
                                                                       qMax(120, m_header->width() - 320)));
        setPlainToolTip(m_headerTitle, path);
        m_headerTitle->setAccessibleName(path);
        m_headerTitle->setFont(fonts::styledFont(TextStyle::caption));
        paint::setTextColor(m_headerTitle, ink(&Ink::muted));
        // The size line shows only once the model has file info.
        m_headerSize->setVisible(model.info().has_value());
        if (model.info())
            m_headerSize->setText(previewrules::byteCount(model.info()->size));
        m_headerSize->setFont(fonts::styledFont(TextStyle::caption2));
        paint::setTextColor(m_headerSize, ink(&Ink::muted));
        // Called on every refresh, so the page controls appear or go as the model's page and
        // local-copy state changes.
        setPageControls(model.isPage(), model.local().has_value());
    }
    if (m_modePicker) {
        m_modePicker->setAccessibleName(L("页面预览"));
        m_renderedMode->setText(L("预览"));
        m_renderedMode->setAccessibleName(L("预览"));
        m_sourceMode->setText(L("源码"));
        m_sourceMode->setAccessibleName(L("源码"));
        // Both checked states follow the model's raw flag, so the picker agrees with the menu's
        // source toggle.
        m_renderedMode->setChecked(!model.raw());
        m_sourceMode->setChecked(model.raw());
        // The checked segment gets the text colour, the selected fill and a raised look; the other
        // is muted and auto-raised, that is flat until hovered.
        for (QToolButton *segment : {m_renderedMode, m_sourceMode}) {
            segment->setFont(fonts::styledFont(TextStyle::caption, FontWeight::medium));
            QPalette segmentPalette = segment->palette();
            segmentPalette.setColor(QPalette::ButtonText,
                                    ink(segment->isChecked() ? &Ink::text : &Ink::muted));
            segmentPalette.setColor(QPalette::Button,
                                    ink(segment->isChecked() ? &Ink::selected : &Ink::surface));
            segment->setPalette(segmentPalette);
            segment->setAutoRaise(!segment->isChecked());
        }
    }
    if (m_openInBrowser) {
        m_openInBrowser->setText(L("在浏览器中打开"));
        m_openInBrowser->setAccessibleName(L("在浏览器中打开"));
        setPlainToolTip(m_openInBrowser, L("在浏览器中打开"));
        m_openInBrowser->setIcon(Symbols::icon(QStringLiteral("safari"), ink(&Ink::text), 14));
    }

    // When both errors are set, the save error takes the line; the export error shows only when it
    // is alone.
    m_exportError->setVisible(model.exportError().has_value() || model.saveError().has_value());
    if (model.exportError() || model.saveError()) {
        m_exportError->setText(model.saveError() ? L("文件未能保存：{0}", *model.saveError())
                                                 : L("表格未能保存：{0}", *model.exportError()));
        m_exportError->setFont(fonts::styledFont(TextStyle::caption));
        paint::setTextColor(m_exportError, ink(&Ink::danger));
    }
    Q_UNUSED(here);
    rebuildMenu();
    rebuildContent();
    update();
}

// Rebuilds the menu from scratch on every refresh, from the items previewrules picks for the
// current info, local copy, text, PDF selection and target line. Web pages get an empty menu.
void ResourcePreview::rebuildMenu()
{
    m_menu->clear();
    const ResourcePreviewModel &model = *m_model;
    if (model.isWebPage())
        return;
    const bool here = model.hostIsHere();
    const QList<MenuItem> items = previewrules::menuItems({.info = model.info(),
                                                           .local = model.local(),
                                                           .hasText = model.text().has_value(),
                                                           .pdfQuote = model.pdfQuote(),
                                                           .line = model.target().line});
    QPointer<ResourcePreview> self(this);
    for (const MenuItem item : items) {
        if (item == MenuItem::share)
            m_menu->addSeparator();
        // The label depends on whether the host is this machine.
        QAction *action = m_menu->addAction(previewrules::menuLabel(item, here));
        action->setObjectName(menuName(item));
        if (const QString symbol = menuSymbol(item); !symbol.isEmpty())
            action->setIcon(Symbols::icon(symbol, ink(&Ink::text), 16));
        switch (item) {
        case MenuItem::toggleSource:
            action->setCheckable(true);
            action->setChecked(model.raw());
            // Uses toggled, which hands the new checked state straight to the model's raw flag.
            connect(action, &QAction::toggled, this, [self](bool on) {
                if (self)
                    self->m_model->setRaw(on);
            });
            break;
        case MenuItem::copyText:
            connect(action, &QAction::triggered, this, [self] {
                if (self && self->m_model->text())
                    copyToClipboard(*self->m_model->text(), false);
            });
            break;
        case MenuItem::copyPath:
            connect(action, &QAction::triggered, this, [self] {
                if (self)
                    copyToClipboard(
                        previewrules::filePath(self->m_model->info(), self->m_model->target().path), false);
            });
            break;
        case MenuItem::quoteFile:
            connect(action, &QAction::triggered, this, [self] {
                if (self)
                    self->m_model->quote(QString());
            });
            break;
        case MenuItem::quoteSelection:
            connect(action, &QAction::triggered, this, [self] {
                // Quotes the excerpt last chosen in the PDF view, which the model keeps through
                // setPdfQuote.
                if (self)
                    self->m_model->quote(self->m_model->pdfQuote());
            });
            break;
        case MenuItem::share:
            connect(action, &QAction::triggered, this, [self] {
                if (self && self->m_model->local())
                    self->saveCopy(*self->m_model->local());
            });
            break;
        case MenuItem::openWithDefault:
            connect(action, &QAction::triggered, this, [self] {
                // A missing open seam and a refused open both count as failures and put a message
                // into the model's error.
                if (!self || !self->m_model->local())
                    return;
                self->m_model->keepCopy();
                const bool opened = self->m_desktop.open &&
                                    self->m_desktop.open(QUrl::fromLocalFile(*self->m_model->local()));
                if (!opened && self)
                    self->m_model->setError(L("找不到可以打开此文件的应用"));
            });
            break;
        case MenuItem::reveal:
            connect(action, &QAction::triggered, this, [self] {
                if (self && self->m_model->local() && self->m_desktop.reveal) {
                    self->m_model->keepCopy();
                    self->m_desktop.reveal(*self->m_model->local());
                }
            });
            break;
        case MenuItem::locateInEditor:
            connect(action, &QAction::triggered, this, [self] {
                // Needs both a local copy and a target line. editorLink may still give no link,
                // and then nothing happens.
                if (!self || !self->m_model->local() || !self->m_model->target().line)
                    return;
                if (const auto link =
                        previewrules::editorLink(*self->m_model->local(), *self->m_model->target().line))
                    if (self->m_desktop.open) {
                        self->m_model->keepCopy();
                        self->m_desktop.open(*link);
                    }
            });
            break;
        }
    }
}

// Picks and builds the content widget for the model's content kind. A key made from the kind, the
// error, the local path and the text length is compared with the last key. A refresh that leaves
// these unchanged keeps the current widget with its scroll and selection. For example, kind number
// 3, no error, path /tmp/a and 120 characters give "3||/tmp/a|120"; a missing text gives -1. A web
// page's key is always "web", so its view is built once.
void ResourcePreview::rebuildContent()
{
    const ResourcePreviewModel &model = *m_model;
    Content content = model.content();
    QString key;
    if (model.isWebPage())
        key = QStringLiteral("web");
    else
        key = QString::number(int(content)) + u'|' + model.error().value_or(QString()) + u'|' +
              model.local().value_or(QString()) + u'|' +
              QString::number(model.text() ? model.text()->size() : -1);
    // A missing widget always forces a rebuild, even when the key is equal.
    if (key == m_contentKey && m_content)
        return;
    m_contentKey = key;
    if (m_content) {
        m_contentHolder->removeWidget(m_content);
        // Hidden at once: the old view must not show through until it goes.
        m_content->hide();
        // A host page stays as it is (loaded, scrolled, its network
        // permission) while its source is shown instead.
        if (m_content != m_page)
            m_content->deleteLater();
        m_content = nullptr;
    }
    QPointer<ResourcePreview> self(this);
    QWidget *widget = nullptr;
    // A web page always asks the page surface first. Without a view it shows the address and a
    // button that opens it in the browser.
    if (model.isWebPage()) {
        const QUrl website = *model.target().webURL();
        widget = pageSurface({.website = website,
                              .file = {},
                              .hostPath = {},
                              .host = model.host(),
                              .relay = model.relay(),
                              .session = model.session(),
                              .openLink = {},
                              .openWithSystem = m_desktop.open});
        if (!widget) {
            // The button and the label start without a parent; centredNotice's layout takes them
            // into its box.
            auto *open = new KitButton(L("在浏览器中打开"), ButtonRole::primary, true, false);
            open->setObjectName(QStringLiteral("openWebPageInBrowser"));
            open->setAccessibleName(L("在浏览器中打开"));
            connect(open, &QAbstractButton::clicked, this,
                    [this, website] { ReadingBrowser::open(website, m_desktop.open); });
            widget = centredNotice(
                this, QStringLiteral("previewWebPage"),
                previewLabel(website.toDisplayString(), TextStyle::body, &Ink::muted, nullptr), open);
        }
    } else {
        // The stored page view is reused only while it was made for the same local file; a new
        // copy gets a new view.
        if (content == Content::page && m_page && m_pageFile == model.local()) {
            widget = m_page;
            widget->show();
        } else if (content == Content::page) {
            // The old view was kept hidden outside the holder and is deleted only now that another
            // file needs a view.
            if (m_page)
                m_page->deleteLater();
            widget = pageSurface({.website = std::nullopt,
                                  .file = *model.local(),
                                  .hostPath = model.info()->path,
                                  .host = model.host(),
                                  .relay = model.relay(),
                                  .session = model.session(),
                                  .openLink =
                                      [self](const QUrl &url) {
                                          if (self)
                                              self->m_model->openAddress(url);
                                      },
                                  .openWithSystem = m_desktop.open});
            // A null result is stored too, so m_page is null and a later rebuild tries the surface
            // again instead of reusing nothing.
            m_page = widget;
            m_pageFile = model.local();
            // Without a page view the page's source lines stand in.
            if (!widget)
                content = Content::source;
        }
        switch (content) {
        case Content::progress: {
            auto *ring = new SpinningRing(22);
            widget =
                centredNotice(this, QStringLiteral("previewProgress"), ring,
                              previewLabel(L("正在读取文件…"), TextStyle::callout, &Ink::muted, nullptr));
            break;
        }
        case Content::error: {
            // The error message is shown as it is, with a warning symbol; Retry starts loading
            // again through the model.
            auto *line = new ErrorLine(
                *model.error(),
                ErrorWording{[](const QString &message) { return message; },
                             [](const QString &) { return QStringLiteral("exclamationmark.triangle"); }});
            line->setObjectName(QStringLiteral("previewErrorLine"));
            auto *retry = new KitButton(L("重试"), ButtonRole::primary, true, false);
            retry->setObjectName(QStringLiteral("previewRetry"));
            retry->setAccessibleName(L("重试"));
            connect(retry, &QAbstractButton::clicked, this, [self] {
                if (self)
                    self->m_model->startLoading();
            });
            widget = centredNotice(this, QStringLiteral("previewError"), line, retry);
            break;
        }
        case Content::folder: {
            auto *label = previewLabel(L("这是主机上的文件夹"), TextStyle::body, &Ink::muted, nullptr);
            auto *icon = new PlainLabel;
            icon->setPixmap(
                Symbols::pixmap(QStringLiteral("folder"), ink(&Ink::muted), 36, devicePixelRatioF()));
            widget = centredNotice(this, QStringLiteral("previewFolder"), icon, label);
            break;
        }
        case Content::markdown: {
            auto *scroll = new QScrollArea(this);
            scroll->setObjectName(QStringLiteral("previewMarkdown"));
            scroll->setFrameShape(QFrame::NoFrame);
            scroll->setWidgetResizable(true);
            scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
            scroll->viewport()->setAutoFillBackground(false);
            // A long file shows its first screen without building the rest.
            auto *prose = new TranscriptProse(TranscriptProse::BuiltInSight{}, *model.text(),
                                              TextRole::of(TextRole::Kind::reply), actions());
            prose->setObjectName(QStringLiteral("previewProse"));
            auto *holder = new CentredReadingColumn(prose, 940, 20, scroll);
            holder->setAutoFillBackground(false);
            scroll->setWidget(holder);
            widget = scroll;
            break;
        }
        case Content::source: {
            // Also used for a page when there is no page view.
            auto *source = new SourceView(
                model.textLines(), model.target().line, [self](qint64 number, const QString &text) {
                    // The quote links to the line quoted.
                    if (self)
                        self->m_model->quote(previewrules::lineExcerpt(number, text), number);
                });
            // A selection quoted links to its first line.
            source->setQuoteSelection([self](qint64 first, const QString &text) {
                if (self)
                    self->m_model->quote(text, first);
            });
            widget = source;
            break;
        }
        case Content::pdf: {
            // The renderer's module is opened here, with the first PDF.
            const moduleloader::OpenedAs<PdfViewPlugin> pdf =
                m_desktop.pdfView ? m_desktop.pdfView() : previewmodules::pdf();
            if (pdf.plugin) {
                // The colours are passed as callbacks that read the current ink. Each selection is
                // stored in the model as a page excerpt, for the menu's quote-selection item.
                widget = pdf.plugin->createPdfView(
                    *model.local(),
                    {[] { return ink(&Ink::line); }, [] { return ink(&Ink::accent); }, L("PDF"), L("无法读取")},
                    [self](int page, const QString &text) {
                        if (self)
                            self->m_model->setPdfQuote(previewrules::pdfExcerpt(page, text));
                    },
                    nullptr);
                break;
            }
            qWarning("PDF view unavailable: %s", qPrintable(pdf.error));
            // Without the module, the preview offers to hand the file to the system's default
            // application instead.
            auto *open = new KitButton(L("用其他应用打开"), ButtonRole::primary, true, false);
            open->setObjectName(QStringLiteral("previewPdfOpen"));
            open->setAccessibleName(L("用其他应用打开"));
            const QUrl file = QUrl::fromLocalFile(*model.local());
            connect(open, &QAbstractButton::clicked, this, [this, file] {
                m_model->keepCopy();
                m_desktop.open(file);
            });
            widget = centredNotice(
                this, QStringLiteral("previewPdfUnavailable"),
                previewLabel(L("无法在此预览 PDF。"), TextStyle::body, &Ink::muted, nullptr), open);
            break;
        }
        case Content::system:
            widget = new SystemFilePreview(*model.local());
            break;
        // A page reaches this case only with its view; otherwise it falls through to the empty
        // widget, like nothing.
        case Content::page:
            // The page view made above.
            if (widget)
                break;
            [[fallthrough]];
        case Content::nothing:
            widget = new QWidget;
            widget->setObjectName(QStringLiteral("previewNothing"));
            break;
        }
    }
    // The new widget takes all the holder's height, and contentChanged tells listeners that the
    // shown view changed.
    m_content = widget;
    m_contentHolder->addWidget(widget, 1);
    emit contentChanged();
}

// Shortens the path again from the tooltip, which holds the full path. This uses the dialog's
// width, while refresh uses the header's: at the starting width of 920, the path gets 600 pixels.
void ResourcePreview::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    // The header's path is shortened in its middle to the width it has.
    if (m_headerTitle)
        m_headerTitle->setText(m_headerTitle->fontMetrics().elidedText(
            plainToolTip(m_headerTitle), Qt::ElideMiddle, qMax(120, width() - 320)));
}

// Paints the paper colour behind everything, plus a one-pixel line along the bottom of the bar,
// and along the bottom of the header while it shows.
void ResourcePreview::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), ink(&Ink::paper));
    painter.fillRect(QRect(0, m_bar->geometry().bottom(), width(), 1), ink(&Ink::line));
    if (m_header && m_header->isVisible())
        painter.fillRect(QRect(0, m_header->geometry().bottom(), width(), 1), ink(&Ink::line));
}
