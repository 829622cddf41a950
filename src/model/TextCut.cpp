/*
 * Cuts text after `count` grapheme clusters by stepping a boundary finder from the start; a count
 * of zero gives empty text.
 */
#include "model/TextCut.h"

#include <QTextBoundaryFinder>

QString firstCharacters(const QString &text, int count)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype end = 0;
    for (int seen = 0; seen < count; ++seen) {
        const qsizetype next = finder.toNextBoundary();
        if (next < 0)
            return text;
        end = next;
    }
    return text.left(end);
}
