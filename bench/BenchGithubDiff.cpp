// The diff sheet's text: a 200,000-character diff cut into its file's
// section and shown coloured, against the same text shown plain in the same
// view. Each side puts the text into the view and paints it once; the two
// alternate and their medians are compared.
#include "BenchTiming.h"

#include "github/GithubDiffView.h"
#include "github/core/GithubDiffText.h"

#include <QApplication>
#include <QPlainTextEdit>

namespace {
// One file's diff of mixed hunks, `size` characters long.
QString githubBenchDiff(qsizetype size)
{
    QString text = QStringLiteral("diff --git a/src/big.cpp b/src/big.cpp\nindex 1..2 100644\n"
                                  "--- a/src/big.cpp\n+++ b/src/big.cpp\n");
    int line = 0;
    while (text.size() < size) {
        text += QStringLiteral("@@ -%1,6 +%1,6 @@ void function%1()\n").arg(line);
        text += QStringLiteral("     int value = compute(%1);\n").arg(line);
        text += QStringLiteral("-    return value + %1;\n").arg(line);
        text += QStringLiteral("-    // old note %1\n").arg(line);
        text += QStringLiteral("+    return value * %1;\n").arg(line);
        text += QStringLiteral("+    // new note %1\n").arg(line);
        text += QStringLiteral("     }\n");
        ++line;
    }
    return text.left(size);
}
} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString diff = githubBenchDiff(githubdiff::displayLimit);
    QPlainTextEdit view;
    view.setReadOnly(true);
    view.setLineWrapMode(QPlainTextEdit::NoWrap);
    view.resize(900, 600);
    view.show();
    const auto coloured = [&] {
        const QList<githubdiff::Section> sections = githubdiff::sections(diff);
        githubdifftext::show(&view, sections.first().text);
        view.viewport()->repaint();
    };
    const auto plain = [&] {
        view.setPlainText(diff);
        view.viewport()->repaint();
    };
    coloured(); // fonts loaded once, as in a running application
    plain();
    std::vector<double> colours;
    std::vector<double> plains;
    for (int i = 0; i < 9; ++i) {
        colours.push_back(fastestOf(1, coloured));
        plains.push_back(fastestOf(1, plain));
    }
    // What was measured is what was meant: the whole file's text was shown.
    coloured();
    const qsizetype shown = view.document()->characterCount();
    if (shown < diff.size() - 200) {
        std::printf("the coloured view showed %lld characters of %lld\n", qlonglong(shown),
                    qlonglong(diff.size()));
        return 2;
    }
    const double colouredMedian = median(colours);
    const double plainMedian = median(plains);
    std::printf("coloured %.2f ms, plain %.2f ms for %lld characters\n", colouredMedian * 1e3,
                plainMedian * 1e3, qlonglong(diff.size()));
    return reportRatio("diff shown split and coloured vs plain", colouredMedian / plainMedian, 1.5);
}
