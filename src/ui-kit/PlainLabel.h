#pragma once

#include <QLabel>

class QAction;
class QMessageBox;
class QSystemTrayIcon;

// The one label of this application. Qt's own label guesses: a text that
// starts like markup ("<font size=6>", "<img src=…>") is drawn as rich text,
// loads images and follows links. Almost everything a label here shows comes
// from outside (a host's file names and paths, a model's reply, a user's
// project name), so every label shows its text as written unless it is
// marked as showing markup we build.
class PlainLabel : public QLabel
{
public:
    explicit PlainLabel(QWidget *parent = nullptr);
    explicit PlainLabel(const QString &text, QWidget *parent = nullptr);
};

// Turns `label` into one that draws the markup its caller builds. Every piece
// of outside text in that markup must be escaped (QString::toHtmlEscaped).
// Each file that calls this is listed, with why, in cmake/MarkupLabels.txt.
void showMarkup(QLabel *label);
// Whether `label` was marked by showMarkup(): such a label may be rich text.
bool showsMarkup(const QLabel *label);

// A message box guesses its text and its informative text; this sets both to
// plain text. Call it once the texts are set: Qt makes the informative label
// only when it is first given a text.
void showPlainly(QMessageBox *box);

// Tooltips guess as labels do, and Qt gives no way to set their format: a
// tooltip that starts like markup (a file named "<b>x</b> <!-- y -->") would
// hide part of itself. These set a tooltip that shows `text` exactly as
// written, line breaks and spaces kept; a text that would not be taken for
// markup is set unchanged. An empty text removes the tooltip.
void setPlainToolTip(QWidget *widget, const QString &text);
void setPlainToolTip(QAction *action, const QString &text);
void setPlainToolTip(QSystemTrayIcon *tray, const QString &text);
// The tooltip text that shows `text` as written, for a tooltip Qt reads from
// elsewhere (an item model's tooltip role).
QString plainToolTipText(const QString &text);
// The text a widget's, action's or tray icon's tooltip shows: what was given
// to setPlainToolTip, not the escaped form it was set in.
QString plainToolTip(const QObject *object);

// A desktop notification's body as the notification service must be handed
// it to show `text` as written. A service that lists "body-markup" among its
// capabilities reads the body as a small markup (tags, entities), so &, < and
// > are escaped for it; any other shows the body as it is.
QString plainNotificationBody(const QString &text, const QStringList &serverCapabilities);
