#pragma once

#include "compose/core/DraftKeys.h"

#include <QPlainTextEdit>
#include <functional>

// The draft's text view: plain text with the draft's Return keys, aware of
// text an input method is still composing, and taking pasted or dropped
// images (handed on as loaders) instead of inserting anything for them.
class ImagePasteTextView final : public QPlainTextEdit
{
    Q_OBJECT
public:
    explicit ImagePasteTextView(QWidget *parent = nullptr);

    std::function<void(QList<draftkeys::ImageLoader>)> receive;
    std::function<void()> submit;
    std::function<void()> submitAlternate;

    bool composing() const { return m_composing; }
    // Finds images on a pasteboard and hands them to `receive`; false when
    // there were none (or the view is read-only).
    bool attachImages(const QMimeData *data);

signals:
    void composingChanged(bool composing);
    void focusChanged(bool focused);

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    bool canInsertFromMimeData(const QMimeData *source) const override;
    void insertFromMimeData(const QMimeData *source) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    bool m_composing = false;
};
