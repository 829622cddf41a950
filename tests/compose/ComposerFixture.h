#pragma once

// Shared state of the composer tests: a temporary home (the private copies
// live there), in-memory preferences and localisation in the source
// language, a look, and a clock that moves only by hand.

#include "../ui-kit/KitFixture.h"
#include "TemporaryHome.h"
#include "compose/core/DraftAttachmentImport.h"
#include "compose/core/DraftState.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTest>
#include <QWidget>
#include <functional>

namespace composerfixture {
inline QString renders()
{
    const QString path = QStringLiteral(QT_TESTCASE_BUILDDIR "/../renders/compose");
    QDir().mkpath(path);
    return QDir(path).absolutePath();
}

// A picture with a recognisable top: a red band over blue, so turning shows.
inline QImage picture(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(20, 60, 200));
    QPainter painter(&image);
    painter.fillRect(QRect(0, 0, width, std::max(1, height / 4)), QColor(220, 30, 30));
    return image;
}

inline QByteArray encoded(const QImage &image, const char *format, int quality = 90)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, quality);
    return bytes;
}

inline QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline QString writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
    return path;
}
} // namespace composerfixture

struct ComposerFixture
{
    TemporaryHome home;
    KitFixture kit;

    ComposerFixture() { kit.env.localization().setLanguage(Language::chinese); }

    // Renders widgets in both appearances of a look.
    struct Renderer
    {
        Look &look;
        SystemTheme &theme;
        // Saves a picture of `widget` in each look, each handed to `check`
        // (with whether it is the dark one) for the test to check what it shows.
        void render(QWidget *widget, const QString &name, int width,
                    const std::function<void(const QImage &, bool)> &check = {});
    };

    void render(QWidget *widget, const QString &name, int width)
    {
        Renderer{kit.look, kit.theme}.render(widget, name, width);
    }
};

inline void ComposerFixture::Renderer::render(QWidget *widget, const QString &name, int width,
                                              const std::function<void(const QImage &, bool)> &check)
{
    {
        for (const bool dark : {false, true}) {
            theme.setDark(dark);
            widget->resize(width, widget->sizeHint().height());
            widget->adjustSize();
            widget->resize(width, widget->height());
            widget->show();
            QCoreApplication::processEvents();
            QPixmap canvas(widget->size());
            canvas.fill(look.color(&Ink::paper));
            QPainter painter(&canvas);
            widget->render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
            painter.end();
            const QString file = composerfixture::renders() + u'/' + name +
                                 (dark ? QStringLiteral("-dark") : QStringLiteral("-light")) +
                                 QStringLiteral(".png");
            QVERIFY(canvas.save(file));
            if (check) {
                check(canvas.toImage().convertToFormat(QImage::Format_ARGB32), dark);
                if (QTest::currentTestFailed())
                    return;
            }
        }
        theme.setDark(false);
    }
}
