/*
 * A plain-text view for the composer draft that sends key presses through draftkeys::action,
 * tracks whether an input method is still composing, and turns image pasteboards into loaders for
 * a callback instead of text. Return and Enter are first claimed at ShortcutOverride so they
 * arrive as ordinary key presses, and keyPressEvent then acts on the chosen action.
 * inputMethodEvent keeps m_composing and emits composingChanged only when it flips. Pastes and
 * drops pass through canInsertFromMimeData and insertFromMimeData, which try attachImages first
 * and fall back to the base class's text insertion.
 */
#include "compose/NativeDraft.h"

#include <QKeyEvent>
#include <QMimeData>
#include <QTextCursor>

ImagePasteTextView::ImagePasteTextView(QWidget *parent) : QPlainTextEdit(parent)
{
    setFrameShape(QFrame::NoFrame);
    setTabChangesFocus(true);
    setUndoRedoEnabled(true);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // With a zero document margin, the only vertical inset is the 3-pixel viewport margin;
    // PasteDraft gives its placeholder the same 3-pixel top and bottom margins so the two texts
    // line up.
    document()->setDocumentMargin(0);
    setViewportMargins(0, 3, 0, 3);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
}

bool ImagePasteTextView::event(QEvent *event)
{
    // Return keys belong to the draft while it has the focus, also the
    // window's Ctrl-Return (the view decides whether it sends).
    if (event->type() == QEvent::ShortcutOverride) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            // Accepting the override makes Qt deliver the key to this view as a KeyPress instead
            // of firing a matching window shortcut.
            event->accept();
            return true;
        }
    }
    return QPlainTextEdit::event(event);
}

void ImagePasteTextView::keyPressEvent(QKeyEvent *event)
{
    // The last argument tells draftkeys whether an alternate submit callback is set at all.
    switch (draftkeys::action(event->key(), event->modifiers(), event->isAutoRepeat(), m_composing,
                              !isReadOnly(), bool(submitAlternate))) {
    case draftkeys::Action::submit:
        event->accept();
        // An unset submit still swallows the key, so the base class never inserts a newline for
        // it.
        if (submit)
            submit();
        return;
    case draftkeys::Action::alternate:
        event->accept();
        submitAlternate();
        return;
    case draftkeys::Action::newline:
        event->accept();
        textCursor().insertText(QStringLiteral("\n"));
        ensureCursorVisible();
        return;
    // Accepted and not passed on: nothing is typed, and the parent never sees the key.
    case draftkeys::Action::ignore:
        event->accept();
        return;
    case draftkeys::Action::standard:
        break;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void ImagePasteTextView::inputMethodEvent(QInputMethodEvent *event)
{
    QPlainTextEdit::inputMethodEvent(event);
    // The base class runs first so committed text is in place; composing means a non-empty
    // pre-edit string.
    const bool composing = !event->preeditString().isEmpty();
    if (composing != m_composing) {
        m_composing = composing;
        emit composingChanged(composing);
    }
}

bool ImagePasteTextView::attachImages(const QMimeData *data)
{
    if (isReadOnly())
        return false;
    const QList<draftkeys::ImageLoader> found = draftkeys::loaders(data);
    if (found.isEmpty())
        return false;
    // True is returned even without a receive callback, so the images are still kept out of the
    // text.
    if (receive)
        receive(found);
    return true;
}

bool ImagePasteTextView::canInsertFromMimeData(const QMimeData *source) const
{
    // Claiming image-only data lets Qt accept drops and pastes the base class would refuse.
    if (!isReadOnly() && draftkeys::hasImages(source))
        return true;
    return QPlainTextEdit::canInsertFromMimeData(source);
}

void ImagePasteTextView::insertFromMimeData(const QMimeData *source)
{
    if (isReadOnly())
        return;
    // Images become attachments; nothing of such a pasteboard goes into the text.
    if (attachImages(source))
        return;
    QPlainTextEdit::insertFromMimeData(source);
}

void ImagePasteTextView::focusInEvent(QFocusEvent *event)
{
    QPlainTextEdit::focusInEvent(event);
    emit focusChanged(true);
}

void ImagePasteTextView::focusOutEvent(QFocusEvent *event)
{
    QPlainTextEdit::focusOutEvent(event);
    emit focusChanged(false);
}
