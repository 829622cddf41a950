/*
 * Cuts a unified diff into per-file sections and coloured runs of lines after capping it at
 * displayLimit user-perceived characters. graphemeCut counts grapheme clusters and serves both
 * shownPrefix and exceedsLimit; sections works on the shown prefix only, so a file cut at the
 * limit ends its section there.
 */
#include "github/core/GithubDiffText.h"

#include <QStringView>
#include <QTextBoundaryFinder>

namespace githubdiff {

namespace {
// The code-unit length of the first `count` characters of `text`, or -1
// when the text has no more than `count` characters.
qsizetype graphemeCut(const QString &text, qsizetype count)
{
    // A character is at least one code unit: a short text needs no count.
    if (text.size() <= count)
        return -1;
    // Each toNextBoundary lands at the end of one more grapheme. Example: count 2 on e plus a
    // combining accent, a, b (four code units) gives boundaries 2 and 3; 3 is short of 4, so the
    // prefix is the accented e and a.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype seen = 0;
    while (finder.toNextBoundary() != -1) {
        ++seen;
        if (seen == count)
            return finder.position() < text.size() ? finder.position() : -1;
    }
    return -1;
}
} // namespace

QString shownPrefix(const QString &text)
{
    const qsizetype cut = graphemeCut(text, displayLimit);
    return cut < 0 ? text : text.left(cut);
}

bool exceedsLimit(const QString &text)
{
    return graphemeCut(text, displayLimit) >= 0;
}

QList<Section> sections(const QString &text)
{
    static const QString header = QStringLiteral("\ndiff --git ");
    // The added line feed lets a header at the very start match the pattern, which begins with
    // one.
    const QString whole = u'\n' + shownPrefix(text);
    QList<Section> out;
    qsizetype start = 0;
    auto take = [&out](QStringView piece) {
        if (piece.isEmpty())
            return;
        QString title;
        bool titled = false;
        // Prefixes are the outer loop, so a "+++ b/" line anywhere in the piece wins over an
        // earlier "--- a/" line.
        for (const QString &prefix : {QStringLiteral("+++ b/"), QStringLiteral("--- a/")}) {
            for (QStringView line : piece.split(u'\n')) {
                if (line.startsWith(prefix)) {
                    title = line.mid(prefix.size()).toString();
                    titled = true;
                    break;
                }
            }
            if (titled)
                break;
        }
        if (!titled) {
            const qsizetype end = piece.indexOf(u'\n');
            title = (end < 0 ? piece : piece.left(end)).toString();
        }
        out.append({title, piece.toString()});
    };
    for (;;) {
        const qsizetype at = whole.indexOf(header, start);
        if (at < 0) {
            take(QStringView(whole).mid(start));
            break;
        }
        take(QStringView(whole).mid(start, at - start));
        // Skipping the matched text makes each following piece begin right after "diff --git ".
        start = at + header.size();
    }
    return out;
}

QList<Run> runs(const QString &patch)
{
    QList<Run> out;
    QString buffer;
    RunKind pending = RunKind::plain;
    bool inHunk = false;
    auto flush = [&] {
        if (buffer.isEmpty())
            return;
        out.append({buffer, pending});
        buffer.clear();
    };
    for (QStringView line : QStringView(patch).split(u'\n')) {
        const QChar first = line.isEmpty() ? QChar() : line.front();
        // inHunk is never turned off again, so after the first "@@" every line starting + or -
        // counts.
        if (inHunk && (first == u'+' || first == u'-')) {
            const RunKind kind = first == u'+' ? RunKind::added : RunKind::removed;
            if (pending != kind) {
                flush();
                pending = kind;
            }
        } else {
            if (line.startsWith(u"@@"))
                inHunk = true;
            if (pending != RunKind::plain) {
                flush();
                pending = RunKind::plain;
            }
        }
        // Each split line gets its line feed back.
        buffer += line;
        buffer += u'\n';
    }
    flush();
    return out;
}

} // namespace githubdiff
