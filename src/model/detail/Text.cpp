/*
 * Helpers that turn identifiers and free text into display labels: a single split that skips empty
 * pieces, word capitalisation, and a label rule built on that capitalisation.
 */
#include "model/detail/Text.h"

namespace modeltext {

QStringList splitOnceDroppingEmpty(const QString &text, QChar separator)
{
    QStringList pieces;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) != separator)
            continue;
        // The loop stops only after a non-empty piece, so leading separators are skipped without
        // using up the split. For "/a/b", i=0 moves start to 1; i=2 keeps "a", sets start to 3 and
        // breaks; the rest gives "b".
        const bool appended = i > start;
        if (appended)
            pieces.append(text.mid(start, i - start));
        start = i + 1;
        if (appended)
            break;
    }
    if (start < text.size())
        pieces.append(text.mid(start));
    return pieces;
}

QString capitalized(const QString &text)
{
    QString out;
    out.reserve(text.size());
    bool wordStart = true;
    for (QChar c : text) {
        if (c.isSpace()) {
            wordStart = true;
            out.append(c);
            continue;
        }
        out.append(wordStart ? c.toUpper() : c.toLower());
        wordStart = false;
    }
    return out;
}

QString planLabel(const QString &text)
{
    // Only text with no capitals is rewritten: "max" becomes "Max", while "maX" stays as it is.
    return text == text.toLower() ? capitalized(text) : text;
}

} // namespace modeltext
