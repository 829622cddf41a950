/*
 * Shows a file either as an image or as a card with an icon, name and size. The constructor tries
 * to read the file as an image, honouring its orientation; on success it only sets a minimum size
 * and paintEvent draws the image. Otherwise it builds a centred column of three labels and fills
 * them through refresh. refresh styles the labels only when the card exists, so in image mode it
 * merely repaints.
 */
#include "preview/SystemFilePreview.h"

#include "preview/core/PreviewRules.h"
#include "text/Localization.h"
#include "ui-kit/Fonts.h"
#include "ui-kit/InkLabel.h"
#include "ui-kit/Paint.h"
#include "ui-kit/PlainLabel.h"
#include "ui-kit/Symbols.h"

#include <QFileInfo>
#include <QImageReader>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

SystemFilePreview::SystemFilePreview(const QString &path, QWidget *parent) : KitWidget(parent), m_path(path)
{
    setObjectName(QStringLiteral("systemFilePreview"));
    const QFileInfo info(path);
    setAccessibleName(info.fileName());
    QImageReader reader(path);
    reader.setAutoTransform(true);
    // Only regular files are read; a folder or unreadable file leaves m_image null, which selects
    // the card below.
    if (info.isFile() && reader.canRead())
        m_image = reader.read();
    if (!m_image.isNull()) {
        setMinimumSize(120, 120);
        // Returning here leaves m_icon null, which is what refresh tests to skip styling the
        // labels.
        return;
    }
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(8);
    // This stretch and the one after the labels keep the three labels vertically centred.
    column->addStretch(1);
    m_icon = new PlainLabel(this);
    m_icon->setObjectName(QStringLiteral("fileCardIcon"));
    m_icon->setAlignment(Qt::AlignCenter);
    column->addWidget(m_icon);
    m_name = new PlainLabel(info.fileName(), this);
    m_name->setObjectName(QStringLiteral("fileCardName"));
    m_name->setAlignment(Qt::AlignCenter);
    m_name->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(m_name);
    m_size = new PlainLabel(this);
    m_size->setObjectName(QStringLiteral("fileCardSize"));
    m_size->setAlignment(Qt::AlignCenter);
    column->addWidget(m_size);
    column->addStretch(1);
    refresh();
}

void SystemFilePreview::refresh()
{
    if (m_icon) {
        const QFileInfo info(m_path);
        // Colours and fonts are taken from the current look on every call, so calling refresh
        // again restyles the card; a directory gets a folder symbol and a text label instead of a
        // byte count.
        m_icon->setPixmap(Symbols::pixmap(info.isDir() ? QStringLiteral("folder") : QStringLiteral("doc"),
                                          color(&Ink::muted), 56, devicePixelRatioF()));
        m_name->setFont(fonts::styledFont(TextStyle::headline));
        paint::setTextColor(m_name, color(&Ink::text));
        m_size->setText(info.isDir() ? L("文件夹") : previewrules::byteCount(info.size()));
        m_size->setFont(fonts::styledFont(TextStyle::caption));
        paint::setTextColor(m_size, color(&Ink::muted));
    }
    update();
}

void SystemFilePreview::paintEvent(QPaintEvent *)
{
    if (m_image.isNull())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRect area = rect().adjusted(20, 20, -20, -20);
    QSize shown = m_image.size();
    // The image is only shrunk, never enlarged: a 400x300 image in a 200x200 area becomes 200x150,
    // while a 100x50 image stays 100x50; either is then centred in the area.
    if (shown.width() > area.width() || shown.height() > area.height())
        shown.scale(area.size(), Qt::KeepAspectRatio);
    const QRect target(area.center() - QPoint(shown.width() / 2, shown.height() / 2), shown);
    painter.drawImage(target, m_image);
}
