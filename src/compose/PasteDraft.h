#pragma once

#include "compose/core/DraftKeys.h"
#include "ui-kit/Look.h"

#include <QPointer>
#include <functional>

class DraftState;
class ImagePasteTextView;
class QLabel;

// The multi-line box in which a prompt is written: the placeholder, the
// text view, and the import of pasted or dropped images into the draft's
// attachments, all or nothing, within four attachments a message.
class PasteDraft final : public KitWidget
{
    Q_OBJECT
public:
    struct Options
    {
        QString placeholder;
        int fewestLines = 1;
        int mostLines = 5;
        double pointSize = 15.5;
        QString identifier = QStringLiteral("messageDraft");
        std::function<void()> submit;
        std::function<void()> submitAlternate;
    };

    PasteDraft(DraftState &draft, Options options, QWidget *parent = nullptr);
    ~PasteDraft() override;

    ImagePasteTextView *editor() const { return m_editor; }
    void setPlaceholder(const QString &placeholder);
    void setLines(int fewest, int most);
    void setSubmitAlternate(std::function<void()> alternate);
    bool placeholderShown() const;

    // Imports the images of one paste or drop.
    void attach(QList<draftkeys::ImageLoader> loaders);

signals:
    void focusChanged(bool focused);

protected:
    void refresh() override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QCoro::Task<> runImport(QList<draftkeys::ImageLoader> loaders, std::shared_ptr<bool> cancelled);
    void updateHeight();
    void updatePlaceholder();

    QPointer<DraftState> m_draft;
    Options m_options;
    ImagePasteTextView *m_editor;
    QLabel *m_placeholder;
    std::shared_ptr<bool> m_importCancelled;
};
