#include "ui-kit/PlainLabel.h"

#include <QAction>
#include <QMessageBox>
#include <QSystemTrayIcon>
#include <QTextDocument>

namespace {

constexpr char markupProperty[] = "vrShowsMarkup";
constexpr char toolTipProperty[] = "vrPlainToolTip";

template <typename Tipped> void setToolTipAsWritten(Tipped *object, const QString &text)
{
    object->setProperty(toolTipProperty, text);
    object->setToolTip(plainToolTipText(text));
}

}

PlainLabel::PlainLabel(QWidget *parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
}

PlainLabel::PlainLabel(const QString &text, QWidget *parent) : QLabel(parent)
{
    // Set before the text, so that a guessed layout is never built.
    setTextFormat(Qt::PlainText);
    setText(text);
}

void showMarkup(QLabel *label)
{
    label->setProperty(markupProperty, true);
    label->setTextFormat(Qt::RichText);
}

bool showsMarkup(const QLabel *label)
{
    return label->property(markupProperty).toBool();
}

void showPlainly(QMessageBox *box)
{
    box->setTextFormat(Qt::PlainText);
    // Qt's message box makes its labels itself; the informative one does not
    // follow the box's format.
    for (QLabel *label : box->findChildren<QLabel *>())
        label->setTextFormat(Qt::PlainText);
}

QString plainToolTipText(const QString &text)
{
    // The tooltip draws rich text exactly when Qt::mightBeRichText says so;
    // anything else it already shows as written.
    if (!Qt::mightBeRichText(text))
        return text;
    QString escaped = text.toHtmlEscaped();
    escaped.replace(QStringLiteral("\r\n"), QStringLiteral("<br>"));
    escaped.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
    return QStringLiteral("<p style=\"white-space:pre-wrap\">") + escaped + QStringLiteral("</p>");
}

void setPlainToolTip(QWidget *widget, const QString &text)
{
    setToolTipAsWritten(widget, text);
}

void setPlainToolTip(QAction *action, const QString &text)
{
    setToolTipAsWritten(action, text);
}

void setPlainToolTip(QSystemTrayIcon *tray, const QString &text)
{
    setToolTipAsWritten(tray, text);
}

QString plainToolTip(const QObject *object)
{
    const QString shown = object->property("toolTip").toString();
    const QVariant given = object->property(toolTipProperty);
    // A tooltip set some other way since reads as it is.
    if (given.isValid() && plainToolTipText(given.toString()) == shown)
        return given.toString();
    return shown;
}

QString plainNotificationBody(const QString &text, const QStringList &serverCapabilities)
{
    if (!serverCapabilities.contains(QStringLiteral("body-markup")))
        return text;
    QString escaped = text;
    escaped.replace(QLatin1Char('&'), QStringLiteral("&amp;"));
    escaped.replace(QLatin1Char('<'), QStringLiteral("&lt;"));
    escaped.replace(QLatin1Char('>'), QStringLiteral("&gt;"));
    return escaped;
}
