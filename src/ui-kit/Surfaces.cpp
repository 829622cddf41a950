/*
 * Paints the kit's page and floating surfaces, centres reading content, ties haptic scopes to a
 * widget's visibility and puts text on the clipboard from any thread. FloatingCircleLabel paints
 * its circle through floatingchrome::paint. Each haptic watcher is a child of its widget, so it
 * lives and goes with that widget.
 */
#include "ui-kit/Surfaces.h"

#include "platform/Haptics.h"
#include "ui-kit/Fonts.h"
#include "ui-kit/Paint.h"
#include "ui-kit/Symbols.h"

#include <QClipboard>
#include <QEvent>
#include <QGuiApplication>
#include <QPainter>
#include <QThread>

KitPage::KitPage(QWidget *parent) : KitWidget(parent) {}

void KitPage::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), color(&Ink::paper));
}

namespace floatingchrome {
qreal shadowOpacity(bool dark)
{
    return dark ? 0.32 : 0.08;
}

void paint(QPainter &painter, const QPainterPath &shape, const Look &look)
{
    // The shadow uses half the chrome opacity (0.16 dark, 0.04 light), blurred over 14 and dropped
    // 4 down; save and restore keep the caller's pen and brush.
    paint::shadow(painter, shape, shadowOpacity(look.dark()) * 0.5, 14, QPointF(0, 4));
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // The blurred material behind: the page colour, then the raised surface.
    painter.setBrush(look.color(&Ink::paper));
    painter.drawPath(shape);
    // The opaque paper under the raised colour at 0.88 keeps the content beneath the shape from
    // showing through.
    QColor raised = look.color(&Ink::composer);
    raised.setAlphaF(0.88f);
    painter.setBrush(raised);
    painter.drawPath(shape);
    painter.restore();
}
} // namespace floatingchrome

FloatingCircleLabel::FloatingCircleLabel(const QString &symbol, int size, int glyph, QWidget *parent)
    : KitWidget(parent), m_symbol(symbol), m_size(size), m_glyph(glyph)
{
    // Room for the shadow around the circle.
    setFixedSize(size + 24, size + 28);
}

QSize FloatingCircleLabel::sizeHint() const
{
    return QSize(m_size + 24, m_size + 28);
}

void FloatingCircleLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The circle sits 12 in from the sides and 10 from the top, leaving 18 below for the downward
    // shadow: the default 44 gives a widget 68 by 72.
    const QRectF circle(12, 10, m_size, m_size);
    QPainterPath path;
    path.addEllipse(circle);
    floatingchrome::paint(painter, path, look());
    const QRectF glyph(circle.center().x() - m_glyph / 2.0, circle.center().y() - m_glyph / 2.0, m_glyph,
                       m_glyph);
    painter.drawPixmap(glyph.topLeft(),
                       Symbols::pixmap(m_symbol, color(&Ink::text), m_glyph, devicePixelRatioF()));
}

ReadingColumn::ReadingColumn(QWidget *content, int inset, QWidget *parent)
    : QWidget(parent), m_content(content), m_inset(inset)
{
    content->setParent(this);
}

QPair<int, int> ReadingColumn::column(int availableWidth, int inset)
{
    // Inset on both sides, never below zero, then capped at 720 and centred: 1000 wide with inset
    // 24 gives x 140 and width 720, and 300 wide gives x 24 and width 252.
    const int inner = std::max(0, availableWidth - 2 * inset);
    const int width = std::min(720, inner);
    return {(availableWidth - width) / 2, width};
}

void ReadingColumn::resizeEvent(QResizeEvent *)
{
    const auto [x, w] = column(width(), m_inset);
    m_content->setGeometry(x, 0, w, height());
}

namespace {
class HapticScopeWatcher final : public QObject
{
public:
    HapticScopeWatcher(QWidget *widget, QString name) : QObject(widget), m_name(std::move(name))
    {
        widget->installEventFilter(this);
        // A widget that is already shown sends no Show event to start the scope, so the scope is
        // entered here; the destructor leaves it when the widget goes.
        if (widget->isVisible())
            Haptics::shared().enterScope(m_name);
    }
    ~HapticScopeWatcher() override { Haptics::shared().leaveScope(m_name); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show)
            Haptics::shared().enterScope(m_name);
        else if (event->type() == QEvent::Hide)
            Haptics::shared().leaveScope(m_name);
        return QObject::eventFilter(watched, event);
    }

private:
    QString m_name;
};
} // namespace

void hapticScope(QWidget *widget, const QString &name)
{
    new HapticScopeWatcher(widget, name);
}

void copyToClipboard(const QString &text, bool feedback)
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (QThread::currentThread() == qApp->thread()) {
        clipboard->clear();
        clipboard->setText(text);
        if (feedback)
            Haptics::play(HapticKind::action);
    } else {
        // The clipboard belongs to the main thread: hand the text over, silently.
        QMetaObject::invokeMethod(qApp, [text] {
            QGuiApplication::clipboard()->clear();
            QGuiApplication::clipboard()->setText(text);
        });
    }
}
