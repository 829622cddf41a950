#pragma once

#include "ui-kit/Look.h"

class QLabel;

// A file that is neither text nor PDF: an image drawn whole, scaled to fit,
// when it reads as one; otherwise a card with the file's icon, name and size.
class SystemFilePreview final : public KitWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SystemFilePreview)
public:
    explicit SystemFilePreview(const QString &path, QWidget *parent = nullptr);
    bool showsImage() const { return !m_image.isNull(); }

protected:
    void refresh() override;
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_path;
    QImage m_image;
    QLabel *m_icon = nullptr;
    QLabel *m_name = nullptr;
    QLabel *m_size = nullptr;
};
