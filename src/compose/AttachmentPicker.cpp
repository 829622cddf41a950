/*
 * Attachment controls for the compose area: a plus button with a Photos and Files menu, a spinner
 * while importing, and a scrolling strip with one chip per attachment of a DraftState. A menu
 * choice runs chooseThenImport, which opens the chooser and, if the picker and the draft still
 * exist, passes the paths to importFiles or importPhotos. Those start coroutines that copy or
 * convert each path off the main thread and add the results one at a time through takeImported.
 * The draft's attachmentsChanged signal rebuilds the chips, and loadingChanged refreshes the
 * controls. Pressing a chip removes that attachment and its stored file.
 */
#include "compose/AttachmentPicker.h"

#include "compose/core/AttachmentRules.h"
#include "compose/core/DraftAttachmentImport.h"
#include "compose/core/DraftState.h"
#include "compose/core/OffThread.h"
#include "model/HostError.h"
#include "outbox/HapticOperation.h"
#include "storage/DraftAttachmentFiles.h"
#include "text/Localization.h"
#include "ui-kit/FileChooser.h"
#include "ui-kit/Fonts.h"
#include "ui-kit/Paint.h"
#include "ui-kit/PlainLabel.h"
#include "ui-kit/PopupMenus.h"
#include "ui-kit/SpinningRing.h"
#include "ui-kit/Symbols.h"

#include <QAbstractButton>
#include <QEvent>
#include <QFile>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QImageReader>
#include <QMenu>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <qcoro/qcorofuture.h>

namespace {
// Texts made outside the coroutines (GCC cannot take string literals into a
// coroutine frame here).
QString unreadablePhoto()
{
    return L("无法读取所选照片");
}

QString errorText(const std::exception_ptr &error)
{
    return failureDescription(error);
}

FileChoice fileChoice()
{
    FileChoice choice;
    // openFiles lets several files be picked at once.
    choice.kind = FileChoice::Kind::openFiles;
    choice.title = L("文件");
    choice.objectName = QStringLiteral("attachmentFileChooser");
    return choice;
}

FileChoice photoChoice()
{
    FileChoice choice;
    choice.kind = FileChoice::Kind::openFiles;
    choice.title = L("照片");
    // The filter only narrows what the chooser lists; runPhotoImport still reads and converts each
    // file.
    choice.filter =
        L("图片") + QStringLiteral(" (*.jpg *.jpeg *.png *.gif *.webp *.heic *.heif *.tif *.tiff *.bmp)");
    choice.objectName = QStringLiteral("attachmentPhotoChooser");
    return choice;
}

// Opens the chooser and hands what was chosen to one of the picker's
// imports. The chooser belongs to the window, which may drop the picker and
// its draft while it is open (the welcome screen makes way for a start that
// lands): what is chosen for a picker that is gone is not imported.
QCoro::Task<> chooseThenImport(QPointer<AttachmentPicker> picker, QPointer<DraftState> draft,
                               FileChoice choice, void (AttachmentPicker::*import)(const QStringList &))
{
    QCoro::Task<QStringList> choosing = chooseFiles(picker.data(), std::move(choice));
    const QStringList paths = co_await choosing;
    // The picker or the draft may have gone while the chooser was open. An empty choice imports
    // nothing.
    if (!picker || !draft || paths.isEmpty())
        co_return;
    (picker.data()->*import)(paths);
}

// Takes one imported copy into the draft. False ends the import: the draft
// went away (its copy is removed) or the copy failed (the error is shown and
// what came before it stays).
bool takeImported(const QPointer<DraftState> &draft, const composedetail::Outcome<DraftAttachment> &outcome,
                  const HapticOperation &operation, qsizetype start)
{
    if (!draft) {
        // The copy made off the thread has no draft to hold it, so its file is removed.
        if (outcome.value)
            DraftAttachmentFiles::remove(*outcome.value);
        return false;
    }
    if (outcome.failure) {
        draft->setError(errorText(outcome.failure));
        // Passes the number added in this run. For example, start 1 with two copies added before
        // the failure gives failureFeedback(2).
        operation.finish(attachmentrules::failureFeedback(draft->attachments().size() - start));
        // Loading is cleared here because the coroutine ends early and skips its own
        // setLoading(false).
        draft->setLoading(false);
        return false;
    }
    // Each copy is added as soon as it arrives, so earlier ones stay if a later one fails.
    QList<DraftAttachment> next = draft->attachments();
    next.append(*outcome.value);
    draft->setAttachments(next);
    return true;
}

// A photo chip's preview: the picture's middle, filling a rounded square,
// decoded off the main thread once per chip; the "photo" symbol until then
// or when it cannot be decoded.
class AttachmentThumbnail final : public KitWidget
{
public:
    AttachmentThumbnail(const DraftAttachment &item, QWidget *parent) : KitWidget(parent)
    {
        // 29 × 29 matches the lead width the chip reserves for a photo.
        setFixedSize(29, 29);
        // Presses pass through to the chip, so pressing the preview also removes the attachment.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // The watcher is a child of the thumbnail, so its result handler goes away with the chip.
        auto *watcher = new QFutureWatcher<QImage>(this);
        connect(watcher, &QFutureWatcher<QImage>::finished, this, [this, watcher] {
            m_image = watcher->result();
            update();
        });
        const QString file = item.file;
        // The file path is copied into the task, so the pool thread never touches the attachment
        // item.
        watcher->setFuture(QtConcurrent::run([file] {
            QImageReader reader(file);
            reader.setAutoTransform(true);
            const QSize size = reader.size();
            // Large pictures are decoded already reduced: 4000 × 3000 is read as 90 × 67. Pictures
            // of 90 or less, and those whose size is unknown, are read at full size.
            if (size.isValid() && std::max(size.width(), size.height()) > 90)
                reader.setScaledSize(size.scaled(90, 90, Qt::KeepAspectRatio));
            // A failed read gives a null image, so the symbol stays.
            return reader.read();
        }));
    }
    bool loaded() const { return !m_image.isNull(); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        const QRectF frame = rect();
        if (m_image.isNull()) {
            const QPixmap symbol = Symbols::pixmap(QStringLiteral("photo"), look().color(&Ink::muted), 18);
            painter.drawPixmap(QPointF((width() - 18) / 2.0, (height() - 18) / 2.0), symbol);
            return;
        }
        // Expanding fills the square and the rounded clip cuts the overflow. A 90 × 67 image
        // becomes 38 × 29 drawn from x = -4.5, which shows its middle.
        painter.setClipPath(paint::rounded(frame, 5));
        const QSize filled = m_image.size().scaled(size(), Qt::KeepAspectRatioByExpanding);
        const QRectF target((width() - filled.width()) / 2.0, (height() - filled.height()) / 2.0,
                            filled.width(), filled.height());
        painter.drawImage(target, m_image);
    }

private:
    QImage m_image;
};

// One attachment: its preview or a paper clip, the name shortened in the
// middle, and the remove mark, on a capsule. Pressing it removes it.
class AttachmentChip final : public QAbstractButton
{
public:
    AttachmentChip(const DraftAttachment &item, QWidget *parent) : QAbstractButton(parent), m_item(item)
    {
        // One object name per attachment id, so each chip can be found by id.
        setObjectName(QStringLiteral("attachmentChip-") + item.id.toString(QUuid::WithoutBraces));
        setAccessibleName(attachmentrules::chipLabel(item));
        setPlainToolTip(this, item.name);
        setCursor(Qt::PointingHandCursor);
        // A click does not take focus; the focus ring appears only through the keyboard.
        setFocusPolicy(Qt::TabFocus);
        if (item.isPhoto)
            m_thumbnail = new AttachmentThumbnail(item, this);
    }
    QSize sizeHint() const override
    {
        const QFontMetrics metrics(font());
        const int nameWidth = metrics.horizontalAdvance(shownName());
        const int lead = m_item.isPhoto ? 29 : 14;
        const int height = std::max(m_item.isPhoto ? 29 : 0, metrics.height()) + 14;
        // Left margin 7, the lead (29 for a preview, 14 for the clip), gap 4, the name, gap 4, the
        // remove mark 14, and right margin 7. The height is the taller of the preview and a text
        // line, plus 14.
        return QSize(7 + lead + 4 + nameWidth + 4 + 14 + 7, height);
    }
    // The name is shortened in the middle to fit 125 pixels.
    QString shownName() const { return attachmentrules::shownName(m_item.name, QFontMetrics(font()), 125); }

protected:
    void resizeEvent(QResizeEvent *) override
    {
        // Places the preview at the left margin, centred vertically.
        if (m_thumbnail)
            m_thumbnail->move(7, (height() - 29) / 2);
    }
    void paintEvent(QPaintEvent *) override
    {
        const Look &look = Look::shared();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Half-pixel inset so the 1-pixel focus stroke falls inside the widget.
        const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QColor fill = look.color(&Ink::line);
        // Darker while pressed.
        fill.setAlphaF(fill.alphaF() * (isDown() ? 0.7 : 0.45));
        painter.fillPath(paint::capsule(frame), fill);
        if (hasFocus())
            painter.strokePath(paint::capsule(frame), QPen(look.color(&Ink::muted), 1));
        const QColor text = look.color(&Ink::text);
        int x = 7;
        if (m_item.isPhoto) {
            // The space is only skipped here; the thumbnail child widget draws the preview over
            // it.
            x += 29;
        } else {
            painter.drawPixmap(QPointF(x, (height() - 14) / 2.0),
                               Symbols::pixmap(QStringLiteral("paperclip"), look.color(&Ink::muted), 14));
            x += 14;
        }
        x += 4;
        painter.setFont(font());
        painter.setPen(text);
        const int nameWidth = QFontMetrics(font()).horizontalAdvance(shownName());
        painter.drawText(QRectF(x, 0, nameWidth + 1, height()), Qt::AlignLeft | Qt::AlignVCenter,
                         shownName());
        // x follows the same steps as sizeHint, so the remove mark ends at the right margin.
        x += nameWidth + 4;
        painter.drawPixmap(QPointF(x, (height() - 14) / 2.0),
                           Symbols::pixmap(QStringLiteral("xmark.circle.fill"), look.color(&Ink::muted), 14));
    }

private:
    DraftAttachment m_item;
    AttachmentThumbnail *m_thumbnail = nullptr;
};
} // namespace

// m_chips starts without a parent; setWidget on the strip takes it over. m_chipLayout is installed
// on m_chips.
AttachmentPicker::AttachmentPicker(DraftState &draft, QWidget *parent)
    : KitWidget(parent), m_draft(&draft), m_add(new QToolButton(this)), m_menu(new QMenu(this)),
      m_spinner(new SpinningRing(14, RingStyle(), this)), m_strip(new QScrollArea(this)),
      m_chips(new QWidget), m_chipLayout(new QHBoxLayout(m_chips))
{
    setObjectName(QStringLiteral("attachmentPicker"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);

    m_add->setObjectName(QStringLiteral("attachmentMenu"));
    m_add->setFixedSize(28, 28);
    m_add->setIconSize(QSize(15, 15));
    m_add->setAutoRaise(true);
    // Opened without a nested event loop, so that a screen reader's press
    // returns while the menu is open.
    popupmenus::attach(m_add, m_menu);
    m_add->setCursor(Qt::PointingHandCursor);
    // Hides the menu arrow that QToolButton draws.
    m_add->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0; }"));
    // Created with empty texts and in this order; refresh fills texts and icons through actions[0]
    // and actions[1].
    QAction *photos = m_menu->addAction(QString());
    photos->setObjectName(QStringLiteral("attachmentPhotos"));
    connect(photos, &QAction::triggered, this, &AttachmentPicker::choosePhotos);
    QAction *files = m_menu->addAction(QString());
    files->setObjectName(QStringLiteral("attachmentFiles"));
    connect(files, &QAction::triggered, this, &AttachmentPicker::chooseFiles);
    layout->addWidget(m_add, 0, Qt::AlignVCenter);

    m_spinner->setObjectName(QStringLiteral("attachmentLoading"));
    layout->addWidget(m_spinner, 0, Qt::AlignVCenter);

    m_strip->setObjectName(QStringLiteral("attachmentStrip"));
    m_strip->setFrameShape(QFrame::NoFrame);
    m_strip->setWidgetResizable(true);
    m_strip->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_strip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_strip->setStyleSheet(
        QStringLiteral("QScrollArea, QScrollArea > QWidget, QScrollArea > QWidget > QWidget "
                       "{ background: transparent; border: none; }"));
    m_chipLayout->setContentsMargins(0, 0, 0, 0);
    m_chipLayout->setSpacing(8);
    m_strip->setWidget(m_chips);
    layout->addWidget(m_strip, 1);
    layout->addStretch(0);

    connect(&draft, &DraftState::attachmentsChanged, this, &AttachmentPicker::rebuildChips);
    connect(&draft, &DraftState::loadingChanged, this, &AttachmentPicker::refresh);
    rebuildChips();
    refresh();
}

AttachmentPicker::~AttachmentPicker()
{
    *m_alive = false;
}

void AttachmentPicker::refresh()
{
    const Look &look = Look::shared();
    m_add->setIcon(Symbols::icon(QStringLiteral("plus"), look.color(&Ink::muted), 15));
    setPlainToolTip(m_add, L("添加照片或文件"));
    m_add->setAccessibleName(L("添加附件"));
    const QList<QAction *> actions = m_menu->actions();
    actions[0]->setText(L("照片"));
    actions[0]->setIcon(Symbols::icon(QStringLiteral("photo"), look.color(&Ink::text), 16));
    actions[1]->setText(L("文件"));
    actions[1]->setIcon(Symbols::icon(QStringLiteral("doc"), look.color(&Ink::text), 16));
    m_menu->setFont(fonts::styledFont(TextStyle::body));
    // A draft that is gone counts as not loading and empty.
    const bool loading = m_draft && m_draft->loading();
    const qsizetype count = m_draft ? m_draft->attachments().size() : 0;
    m_add->setEnabled(attachmentrules::menuEnabled(loading, count));
    m_spinner->setVisible(loading);
    // The strip shows only when there are attachments.
    m_strip->setVisible(count > 0);
    update();
}

void AttachmentPicker::changeEvent(QEvent *event)
{
    KitWidget::changeEvent(event);
    if (event->type() == QEvent::EnabledChange)
        refresh();
}

void AttachmentPicker::rebuildChips()
{
    // Deletes the old chips, and also the trailing stretch item, whose widget pointer is null.
    while (QLayoutItem *item = m_chipLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    if (!m_draft)
        return;
    int height = 0;
    for (const DraftAttachment &item : m_draft->attachments()) {
        auto *chip = new AttachmentChip(item, m_chips);
        chip->setFont(fonts::styledFont(TextStyle::caption));
        const QUuid id = item.id;
        // Captures the id, not the position, so the right attachment is removed even if the list
        // changes before the press.
        connect(chip, &QAbstractButton::clicked, this, [this, id] { removeAttachment(id); });
        m_chipLayout->addWidget(chip);
        height = std::max(height, chip->sizeHint().height());
    }
    m_chipLayout->addStretch(1);
    // The strip's height is fixed to the tallest chip, and is 0 when there are none.
    m_strip->setFixedHeight(height);
    refresh();
}

void AttachmentPicker::removeAttachment(const QUuid &id)
{
    if (!m_draft)
        return;
    const QList<DraftAttachment> items = m_draft->attachments();
    // The draft is updated first; the file is then found in the copy taken beforehand.
    m_draft->setAttachments(attachmentrules::without(items, id));
    for (const DraftAttachment &item : items)
        if (item.id == id) {
            // Only the first matching attachment's file is removed.
            DraftAttachmentFiles::remove(item);
            break;
        }
    Haptics::play(HapticKind::action);
}

void AttachmentPicker::chooseFiles()
{
    chooseThenImport(QPointer<AttachmentPicker>(this), m_draft, fileChoice(), &AttachmentPicker::importFiles);
}

void AttachmentPicker::choosePhotos()
{
    // The platform chooser cannot limit how many are chosen: what does not
    // fit fails in the import with the chooser's text.
    chooseThenImport(QPointer<AttachmentPicker>(this), m_draft, photoChoice(),
                     &AttachmentPicker::importPhotos);
}

void AttachmentPicker::importFiles(const QStringList &paths)
{
    if (!m_draft || paths.isEmpty())
        return;
    // Files are checked against the limit up front, and an over-limit choice is refused whole.
    // Photos are checked one at a time during the import.
    if (!attachmentrules::admits(m_draft->attachments().size(), paths.size())) {
        HapticOperation operation;
        m_draft->setError(L("每条消息最多 4 个附件"));
        operation.finish(HapticKind::attention);
        return;
    }
    // Not awaited: the import continues after this returns.
    runFileImport(paths);
}

void AttachmentPicker::importPhotos(const QStringList &paths)
{
    if (!m_draft || paths.isEmpty())
        return;
    runPhotoImport(paths);
}

QCoro::Task<> AttachmentPicker::runFileImport(QStringList paths)
{
    const HapticOperation operation;
    // After this point the coroutine touches only locals and the guarded draft, so it keeps
    // running if the picker is destroyed. The draft is re-checked after each wait.
    QPointer<DraftState> draft = m_draft;
    const qsizetype start = draft->attachments().size();
    draft->setLoading(true);
    // Named values only across the waits (GCC 12 destroys temporaries and
    // loop locals of a co_await expression twice).
    composedetail::Outcome<DraftAttachment> outcome;
    for (qsizetype i = 0; i < paths.size(); ++i) {
        const QString path = paths[i];
        QFuture<composedetail::Outcome<DraftAttachment>> copying =
            composedetail::offThread([path] { return draftattachment::document(path); });
        outcome = co_await copying;
        // Stops at the first failure; copies added earlier stay.
        if (!takeImported(draft, outcome, operation, start))
            co_return;
    }
    // The success feedback and the end of loading come only after every path has been added.
    operation.finish(HapticKind::action);
    draft->setLoading(false);
}

QCoro::Task<> AttachmentPicker::runPhotoImport(QStringList paths)
{
    const HapticOperation operation;
    QPointer<DraftState> draft = m_draft;
    const qsizetype start = draft->attachments().size();
    draft->setLoading(true);
    composedetail::Outcome<DraftAttachment> outcome;
    for (qsizetype i = 0; i < paths.size(); ++i) {
        const QString path = paths[i];
        // Reset so the previous round's value cannot carry into this one.
        outcome = {};
        // Checked before each photo, so with one place left the first photo is added and the next
        // one fails.
        if (draft->attachments().size() >= draftattachment::maxCount) {
            // The list filled up meanwhile (a paste, say).
            outcome.failure = std::make_exception_ptr(HostError(unreadablePhoto()));
        } else {
            QFuture<composedetail::Outcome<DraftAttachment>> converting = composedetail::offThread([path] {
                QFile file(path);
                QByteArray data;
                if (file.open(QIODevice::ReadOnly))
                    data = file.readAll();
                // A file that cannot be opened and an empty file are both reported as unreadable.
                if (data.isEmpty())
                    throw HostError(unreadablePhoto());
                return draftattachment::photo(data);
            });
            outcome = co_await converting;
        }
        if (!takeImported(draft, outcome, operation, start))
            co_return;
    }
    operation.finish(HapticKind::action);
    draft->setLoading(false);
}
