/*
 * Turns the evidence of an acceptance card into display decisions: the verdict symbol and wording,
 * texts for missing-evidence and attribution codes, commit notes, the trailing kind of a file row
 * and the colouring of diff lines. Each function maps model values to strings, symbols or ink
 * roles without touching widgets, and an unknown code is returned verbatim.
 */
#include "runs/core/AcceptanceRules.h"

#include "model/ReadingResource.h"
#include "text/Localization.h"

#include <QLocale>

namespace acceptancecard {
Verdict verdict(const AcceptanceCard &card)
{
    if (card.verdict == u"verified")
        return {QStringLiteral("checkmark.seal"), L("有提交，检查通过")};
    if (card.verdict == u"partial") {
        // Counts as no commits both when there is no git evidence at all and when the commit list
        // is empty.
        const bool noCommits = !card.git || card.git->commits.isEmpty();
        // The produced-files wording needs all three: deliverables present, no commits, no changed
        // files; e.g. deliverables plus one changed file falls through to the second wording.
        if (!card.deliverables.isEmpty() && noCommits && card.changes.files.isEmpty())
            return {QStringLiteral("circle.lefthalf.filled"), L("产出了文件，没有代码改动")};
        return {QStringLiteral("circle.lefthalf.filled"), L("改了文件，还没有完整的检查结果")};
    }
    return {QStringLiteral("questionmark.circle"), L("只有 AI 的说法，没有可核对的证据")};
}

QString missingText(const QString &code)
{
    if (code == u"no_changes")
        return L("没有文件改动");
    if (code == u"no_commit")
        return L("改动还没提交");
    if (code == u"not_pushed")
        return L("提交还没推送");
    if (code == u"no_checks")
        return L("没有检查结果");
    if (code == u"checks_failed")
        return L("检查没通过");
    if (code == u"checks_pending")
        return L("检查还在跑");
    if (code == u"tests_failed")
        return L("测试或构建没通过");
    return code;
}

QString attributionText(const QString &code, const std::optional<qint64> &others)
{
    if (code == u"not_started_here")
        return L("这一轮不是 Razedu 发起的，起点按时间估算");
    if (code == u"other_runs")
        return L("这期间同一个目录里还有别的任务在跑");
    // A missing count is shown as 0.
    if (code == u"other_files")
        return L("还有 {0} 个文件也变了，不是这一轮用编辑工具改的", others.value_or(0));
    if (code == u"later_commits")
        return L("这一轮结束后又有新的提交");
    return code;
}

QStringList attributionLines(const AcceptanceCard &card)
{
    QStringList lines;
    if (card.git)
        lines << L("行数从这一轮开始时的提交算到现在的文件，开始前没提交的改动也算在内。");
    // The heading is added only for a present, non-empty list of codes, so an empty list adds no
    // heading.
    if (card.changes.shared && !card.changes.shared->isEmpty()) {
        lines << L("下面的情况会让这些改动不全是这一轮做的：");
        for (const QString &code : *card.changes.shared)
            lines << QStringLiteral("· ") + attributionText(code, card.changes.others);
    }
    return lines;
}

QString checksText(const AcceptanceCard::Checks &checks)
{
    return QStringLiteral("✓ %1  ✗ %2  … %3").arg(checks.passed).arg(checks.failed).arg(checks.pending);
}

QString pullHeader(qint64 number)
{
    return L("PR #{0}", number);
}

std::optional<QUrl> pullLink(const QString &url)
{
    // The host's address is opened by the browser only when it is a web page.
    return ReadingResource::webPage(url);
}

QStringList commitNotes(const AcceptanceCard::Git &git)
{
    QStringList notes;
    if (git.commits.isEmpty())
        notes << L("这一轮没有新提交");
    // The uncommitted count is listed only when it is at least 1; a card with commits and nothing
    // uncommitted yields no notes.
    if (git.uncommitted >= 1)
        notes << L("还有未提交的改动：") + QString::number(git.uncommitted);
    return notes;
}

QString shortSha(const QString &sha)
{
    // A sha shorter than 7 characters is returned whole.
    return sha.left(7);
}

bool opensDiff(const AcceptanceCard::File &file)
{
    // A path starting with '/' never opens a diff, even with line counts.
    return file.added.has_value() && !file.path.startsWith(u'/');
}

QString lastComponent(const QString &path)
{
    QString trimmed = path;
    // Trailing slashes are stripped but a lone "/" is kept, e.g. "a/b//" becomes "a/b" and then
    // "b", while "/" stays "/".
    while (trimmed.size() > 1 && trimmed.endsWith(u'/'))
        trimmed.chop(1);
    const qsizetype slash = trimmed.lastIndexOf(u'/');
    return slash < 0 || trimmed.size() == 1 ? trimmed : trimmed.mid(slash + 1);
}

QString byteCount(qint64 bytes)
{
    // Uses SI units with one decimal in the translator's locale, e.g. 1500 bytes becomes about 1.5
    // kB.
    return QLocale(Translator::shared().code()).formattedDataSize(bytes, 1, QLocale::DataSizeSIFormat);
}
} // namespace acceptancecard

namespace acceptancefile {
Trailing trailing(const AcceptanceCard::File &file)
{
    // Binary takes precedence even when the file also has line counts.
    if (file.binary.value_or(false))
        return Trailing::binary;
    if (file.added)
        return Trailing::counts;
    // Unseen applies only to a file with no line counts that is not confirmed.
    if (!file.confirmed)
        return Trailing::unseen;
    return Trailing::none;
}

std::optional<QString> movedLine(const AcceptanceCard::File &file)
{
    if (!file.from)
        return std::nullopt;
    return L("原名：") + *file.from;
}
} // namespace acceptancefile

namespace acceptancediff {
QStringList lines(const QString &text)
{
    return text.split(u'\n');
}

QStringList notes(const AcceptanceDiff &diff)
{
    QStringList out;
    if (diff.hidden)
        out << L("还有 {0} 行没有显示", *diff.hidden);
    if (diff.clipped.value_or(false))
        out << L("有的行太长，只显示了开头");
    return out;
}
} // namespace acceptancediff

namespace markedlines {
Mark mark(const QString &line, bool coloured)
{
    // An empty line is shown as a single space and is never coloured.
    Mark m{line.isEmpty() ? QStringLiteral(" ") : line, InkRole::text, std::nullopt};
    if (!coloured || line.isEmpty())
        return m;
    const QChar first = line.front();
    if (first == u'-') {
        m.color = InkRole::danger;
        m.background = InkRole::dangerSoft;
    } else if (first == u'+') {
        m.color = InkRole::success;
        m.background = InkRole::successSoft;
    } else if (first == u'@' || first == u'\\') {
        m.color = InkRole::muted;
    }
    return m;
}
} // namespace markedlines
