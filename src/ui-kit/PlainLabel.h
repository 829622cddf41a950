#pragma once

#include <QLabel>

class QMessageBox;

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
