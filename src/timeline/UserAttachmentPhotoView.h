#pragma once

#include "rounds/core/AttachmentPhotos.h"
#include "transcript/core/ReaderActions.h"

#include <QAbstractButton>
#include <QImage>
#include <QString>
#include <optional>

class QFutureWatcherBase;

// Where a photo view finds bytes and thumbnails (the application keeps one
// of each for all its conversations), and the scale it decodes for.
struct AttachmentPhotoSources
{
    AttachmentPhotoCache &photos;
    AttachmentImageCache &images;
    double displayScale = 0; // 0: the screen's
};

// One attached photo of a user bubble: its thumbnail, a placeholder while it
// loads, or a chip with the file name when it cannot be had. Pressing it
// opens the attachment. The thumbnail comes from the decoded cache at once
// when it is there, else from the bytes this client just sent or the host's
// copy, decoded off the main thread.
class UserAttachmentPhotoView final : public QAbstractButton
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(UserAttachmentPhotoView)
public:
    UserAttachmentPhotoView(QString target, ReaderActions actions, AttachmentPhotoSources sources,
                            QWidget *parent = nullptr);
    ~UserAttachmentPhotoView() override;

    const QString &target() const { return m_target; }
    AttachmentPhotos::Look look() const;
    int maxPixel() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

signals:
    // The thumbnail arrived or loading failed.
    void loaded();

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void start();
    void decode(const QByteArray &bytes);
    void finish(std::optional<QImage> image);
    std::optional<QImage> image() const;
    AttachmentPhotoCache &photos() const;
    AttachmentImageCache &images() const;
    void refreshTexts();

    QString m_target;
    ReaderActions m_actions;
    AttachmentPhotoSources m_sources;
    std::optional<QImage> m_thumbnail;
    bool m_failed = false;
    bool m_loading = false;
    QFutureWatcherBase *m_watcher = nullptr;
};
