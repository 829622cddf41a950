/*
 * A draft input box that lays a placeholder label over an ImagePasteTextView, keeps the text in
 * sync with a DraftState in both directions, sizes itself to its laid-out lines and imports pasted
 * or dropped images as attachments. Text goes from editor to draft through the editor's
 * textChanged and back through DraftState::textChanged, and each side skips equal text so they
 * don't echo each other. Images go from the editor's receive callback to attach(), which checks
 * the count, marks the draft as loading and starts importImages. That coroutine converts the
 * pictures off the main thread, commits all of them or none, and clears loading. A shared flag
 * lets the destructor stop an import that is still running.
 */
#include "compose/PasteDraft.h"

#include "compose/NativeDraft.h"
#include "compose/core/AttachmentRules.h"
#include "compose/core/DraftAttachmentImport.h"
#include "compose/core/DraftState.h"
#include "compose/core/OffThread.h"
#include "model/HostError.h"
#include "outbox/HapticOperation.h"
#include "storage/DraftAttachmentFiles.h"
#include "text/Localization.h"
#include "ui-kit/Fonts.h"
#include "ui-kit/Paint.h"
#include "ui-kit/PlainLabel.h"

#include <QAbstractTextDocumentLayout>
#include <QEvent>
#include <QLabel>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <cmath>
#include <qcoro/qcorofuture.h>

namespace {
QString tooMany()
{
    return L("每条消息最多 4 个附件");
}

// One import: every loader in order, each picture converted off the main
// thread; all of them are added at the end, or none.
QCoro::Task<> importImages(QPointer<DraftState> draft, QList<draftkeys::ImageLoader> loaders,
                           std::shared_ptr<bool> cancelled)
{
    QList<DraftAttachment> made;
    std::exception_ptr failure;
    bool stopped = false;
    // Named values only across the waits (GCC 12 destroys temporaries and
    // loop locals of a co_await expression twice).
    QByteArray bytes;
    composedetail::Outcome<DraftAttachment> outcome;
    for (qsizetype i = 0; i < loaders.size(); ++i) {
        // Checked before each loader, so a destroyed box stops the import between pictures.
        if (*cancelled) {
            stopped = true;
            break;
        }
        try {
            // A loader that throws ends the loop, and the loaders after it never run.
            QCoro::Task<QByteArray> loading = loaders[i]();
            bytes = co_await std::move(loading);
        } catch (...) {
            failure = std::current_exception();
            break;
        }
        // A local copy is captured by value, so the worker never reads the reused `bytes`.
        const QByteArray input = bytes;
        QFuture<composedetail::Outcome<DraftAttachment>> converting =
            composedetail::offThread([input] { return draftattachment::photo(input); });
        outcome = co_await converting;
        if (outcome.failure) {
            failure = outcome.failure;
            break;
        }
        made.append(*outcome.value);
    }
    // A cancel or a lost draft during the last wait still counts as stopped, even when every
    // picture was converted.
    if (!failure && (*cancelled || !draft))
        stopped = true;
    if (!failure && !stopped) {
        // The count is checked again because the draft's attachments may have changed during the
        // waits; for example, with 2 already attached and 3 made, admits is asked about 2 and 3.
        if (attachmentrules::admits(draft->attachments().size(), made.size()))
            draft->setAttachments(draft->attachments() + made);
        else
            failure = std::make_exception_ptr(HostError(tooMany()));
    }
    if (failure || stopped) {
        // Every made attachment is handed to DraftAttachmentFiles::remove, so a failed or stopped
        // import leaves none of its items behind.
        for (const DraftAttachment &item : std::as_const(made))
            DraftAttachmentFiles::remove(item);
        // An error is shown only for a real failure while the draft still exists and the box was
        // not closed; a stop shows nothing.
        if (failure && !*cancelled && draft)
            draft->setError(failureDescription(failure));
    }
    // Loading is cleared on every path where the draft survives, cancelled or not.
    if (draft)
        draft->setLoading(false);
}
} // namespace

PasteDraft::PasteDraft(DraftState &draft, Options options, QWidget *parent)
    : KitWidget(parent), m_draft(&draft), m_options(std::move(options)),
      m_editor(new ImagePasteTextView(this)), m_placeholder(new PlainLabel(this))
{
    // Names come from the identifier: with identifier "x" the box is "xBox" and the placeholder
    // "xPlaceholder".
    setObjectName(m_options.identifier + QStringLiteral("Box"));
    m_editor->setObjectName(m_options.identifier);
    m_placeholder->setObjectName(m_options.identifier + QStringLiteral("Placeholder"));
    // The placeholder is created after the editor and so lies above it; letting mouse events
    // through sends clicks to the editor below.
    m_placeholder->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_placeholder->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_placeholder->setContentsMargins(0, 3, 0, 3);
    setFocusProxy(m_editor);

    // m_options.submit is read at each press, not captured once.
    m_editor->submit = [this] {
        if (m_options.submit)
            m_options.submit();
    };
    m_editor->submitAlternate = m_options.submitAlternate;
    m_editor->receive = [this](QList<draftkeys::ImageLoader> loaders) { attach(std::move(loaders)); };
    // The text is set before the textChanged connections exist, so this first fill writes nothing
    // back to the draft.
    m_editor->setPlainText(draft.text());

    connect(m_editor, &QPlainTextEdit::textChanged, this, [this] {
        // Writing only unequal text keeps this from looping with the draft's own textChanged
        // below.
        if (m_draft && m_editor->toPlainText() != m_draft->text())
            m_draft->setText(m_editor->toPlainText());
        updateHeight();
        updatePlaceholder();
    });
    connect(&draft, &DraftState::textChanged, this, [this] {
        // Text still being composed is never overwritten by the owner.
        if (!m_draft || m_editor->composing() || m_editor->toPlainText() == m_draft->text())
            return;
        // setPlainText resets the cursor, so it is moved back to the end.
        m_editor->setPlainText(m_draft->text());
        m_editor->moveCursor(QTextCursor::End);
    });
    connect(m_editor, &ImagePasteTextView::composingChanged, this, &PasteDraft::updatePlaceholder);
    connect(m_editor, &ImagePasteTextView::focusChanged, this, &PasteDraft::focusChanged);
    paint::styleScrollBars(m_editor);
    refresh();
}

PasteDraft::~PasteDraft()
{
    // Editor signals are cut first, so signals the child editor sends during destruction can't
    // reach this half-destroyed box.
    disconnect(m_editor, nullptr, this, nullptr);
    // An import still running adds nothing once its box is gone.
    if (m_importCancelled)
        *m_importCancelled = true;
}

void PasteDraft::setPlaceholder(const QString &placeholder)
{
    if (placeholder == m_options.placeholder)
        return;
    m_options.placeholder = placeholder;
    refresh();
}

void PasteDraft::setLines(int fewest, int most)
{
    if (fewest == m_options.fewestLines && most == m_options.mostLines)
        return;
    m_options.fewestLines = fewest;
    m_options.mostLines = most;
    updateHeight();
}

void PasteDraft::setSubmitAlternate(std::function<void()> alternate)
{
    m_editor->submitAlternate = std::move(alternate);
}

bool PasteDraft::placeholderShown() const
{
    // isHidden reflects the label's own state, not whether the box itself is on screen.
    return !m_placeholder->isHidden();
}

void PasteDraft::refresh()
{
    const Look &look = Look::shared();
    // The size is the option's point size plus the reading-size step, never under 11: 13 with a
    // step of -3 gives 10, raised to 11.
    const double size = std::max(m_options.pointSize + readingsize::delta(look.fontSize()), 11.0);
    const QFont font = fonts::native(look.typeface(), size);
    // While an input method composes, the editor keeps its font; a later refresh applies it.
    if (!m_editor->composing())
        m_editor->setFont(font);
    m_placeholder->setFont(font);
    paint::setTextColor(m_placeholder, look.color(&Ink::muted));
    // A style sheet, not a palette: the application's palette changes with
    // the appearance after this, and the text view must follow the look.
    m_editor->setStyleSheet(
        QStringLiteral("QPlainTextEdit { color: %1; background: transparent; border: none; "
                       "selection-background-color: %2; selection-color: %1; }")
            .arg(look.color(&Ink::text).name(QColor::HexArgb),
                 look.color(&Ink::selected).name(QColor::HexArgb)));
    m_placeholder->setText(m_options.placeholder);
    // With no placeholder, the editor is still announced as "消息".
    m_editor->setAccessibleName(m_options.placeholder.isEmpty() ? L("消息") : m_options.placeholder);
    updatePlaceholder();
    updateHeight();
}

void PasteDraft::changeEvent(QEvent *event)
{
    KitWidget::changeEvent(event);
    // A disabled box is read-only, which also makes the editor refuse image pastes and drops.
    if (event->type() == QEvent::EnabledChange)
        m_editor->setReadOnly(!isEnabled());
}

void PasteDraft::resizeEvent(QResizeEvent *event)
{
    KitWidget::resizeEvent(event);
    // Editor and placeholder share the whole rectangle; their matching 3-pixel insets align the
    // placeholder with the first line.
    m_editor->setGeometry(rect());
    m_placeholder->setGeometry(rect());
    updateHeight();
}

void PasteDraft::updatePlaceholder()
{
    // Pre-edit text is not in toPlainText, so the composing check keeps the placeholder from
    // showing under it.
    const bool shown =
        m_editor->toPlainText().isEmpty() && !m_editor->composing() && !m_options.placeholder.isEmpty();
    m_placeholder->setVisible(shown);
}

void PasteDraft::updateHeight()
{
    // Lines as the text view lays them out: every block with its wrapping.
    QTextDocument *document = m_editor->document();
    const QTextBlock first = document->begin();
    const qreal firstHeight = document->documentLayout()->blockBoundingRect(first).height();
    // The line height is the first block's height divided by its line count; for example, a first
    // block 54 pixels tall wrapped into 3 lines gives 18. Before layout the font's height is used.
    const int lineHeight = firstHeight > 0 ? int(std::ceil(firstHeight / std::max(1, first.lineCount())))
                                           : int(std::ceil(QFontMetricsF(m_editor->font()).height()));
    qreal measured = 0;
    for (QTextBlock block = first; block.isValid(); block = block.next())
        measured += document->documentLayout()->blockBoundingRect(block).height();
    const int height =
        draftkeys::height(lineHeight, m_options.fewestLines, m_options.mostLines, int(std::ceil(measured)));
    // The fixed height is set only when it differs, so an unchanged height causes no new layout
    // pass.
    if (height != this->height() || minimumHeight() != height)
        setFixedHeight(height);
    // Only text beyond the most lines scrolls.
    m_editor->setVerticalScrollBarPolicy(
        measured > lineHeight * m_options.mostLines + 0.5 ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
}

void PasteDraft::attach(QList<draftkeys::ImageLoader> loaders)
{
    if (!isEnabled() || !m_draft || loaders.isEmpty())
        return;
    // Only one import runs at a time; images pasted during it are dropped.
    if (m_draft->loading())
        return;
    // This early check uses the number of loaders before anything loads; importImages checks again
    // with what it actually made.
    if (!attachmentrules::admits(m_draft->attachments().size(), loaders.size())) {
        m_draft->setError(tooMany());
        return;
    }
    m_draft->setLoading(true);
    m_draft->setError(std::nullopt);
    // Each import gets a new flag, and the destructor sets the latest one.
    m_importCancelled = std::make_shared<bool>(false);
    // The task is not awaited; it runs at once up to its first wait and later clears the draft's
    // loading state itself.
    importImages(m_draft, std::move(loaders), m_importCancelled);
}
