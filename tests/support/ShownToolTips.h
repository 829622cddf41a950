#pragma once

#include <QApplication>
#include <QCursor>
#include <QHelpEvent>
#include <QLabel>
#include <QTest>
#include <QTextDocument>
#include <QToolTip>
#include <QWidget>

// What a tooltip label reading `tip` draws: Qt's tooltip draws rich text
// exactly when Qt::mightBeRichText takes the text for it, and then shows
// what the markup renders to; anything else is drawn as it is.
inline QString toolTipReads(const QString &tip, Qt::TextFormat format = Qt::AutoText)
{
    const bool rich = format == Qt::RichText || (format == Qt::AutoText && Qt::mightBeRichText(tip));
    if (!rich)
        return tip;
    QTextDocument document;
    document.setHtml(tip);
    return document.toPlainText();
}

// Hovers `widget` as the pointer would (the help event Qt sends it) and
// returns what the tooltip shown for it draws; an empty text when none is
// shown.
inline QString hoverToolTip(QWidget *widget)
{
    // A tooltip still up from before would be taken for this one.
    QToolTip::hideText();
    if (!QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 2000))
        return QStringLiteral("(an earlier tooltip stays up)");
    const QPoint at = widget->rect().center();
    QHelpEvent hover(QEvent::ToolTip, at, widget->mapToGlobal(at));
    QApplication::sendEvent(widget, &hover);
    QLabel *shown = nullptr;
    const auto findShown = [&shown] {
        for (QWidget *top : QApplication::topLevelWidgets())
            if (top->inherits("QTipLabel") && top->isVisible())
                shown = static_cast<QLabel *>(top);
        return shown != nullptr;
    };
    // Qt shows the tooltip as it handles the event; a short wait only in
    // case a platform shows it a turn later.
    if (!findShown() && !QTest::qWaitFor(findShown, 200))
        return QString();
    return toolTipReads(shown->text(), shown->textFormat());
}
