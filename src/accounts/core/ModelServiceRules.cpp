/*
 * Turns API model service data into the labels and small choices the sheets show: region, standard
 * and billing titles, the runner note, row titles, the enabled-models line, and the checklist's
 * filter, row cap, overflow count, default model and ordering. Every function depends only on its
 * arguments and holds no state. The picks functions work in a chain: `visible` narrows the list,
 * then `rows` and `overflow` take its result.
 */
#include "accounts/core/ModelServiceRules.h"

#include "text/Localization.h"

#include <QTextBoundaryFinder>

namespace modelservices {

// The pairs come out in a fixed order, so a picker built from them lists global, local, cn in that
// order.
QList<QPair<QString, QString>> regions()
{
    return {{QStringLiteral("global"), L("海外")},
            {QStringLiteral("local"), L("本机")},
            {QStringLiteral("cn"), L("国内")}};
}

QString standardName(const QString &standard)
{
    return standard == u"anthropic" ? L("Anthropic 标准") : L("OpenAI 标准");
}

QString billingName(bool plan)
{
    return plan ? L("套餐额度") : L("按量计费");
}

QString runnerNote(const QString &presetID, const QString &standard)
{
    // Only "anthropic" is told apart; any other standard value takes the OpenAI branch, where
    // requests are converted on this computer.
    const QString base =
        standard == u"anthropic"
            ? L("由这台电脑上的 Claude Code 运行，请求按 Anthropic 标准发给这家。")
            : L("由这台电脑上的 Claude Code 运行，Razedu 在本机把请求转换成 OpenAI 标准再发给这家。");
    // Only the Anthropic preset skips the appended warning; another vendor's preset using the
    // Anthropic standard still gets it.
    if (presetID == u"anthropic")
        return base;
    return base + L("Anthropic 不为非 Claude 模型提供支持，效果取决于这家模型的工具调用能力。");
}

QString standardTag(const QString &standard)
{
    return standard == u"anthropic" ? QStringLiteral("Anthropic") : QStringLiteral("OpenAI");
}

QString trimmed(const QString &text)
{
    return text.trimmed();
}

int perceivedLength(const QString &text)
{
    // Counts the boundaries after position 0: "abc" gives 3, an e followed by a combining accent
    // gives 1 although it is two code units, and an empty string gives 0.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    while (finder.toNextBoundary() != -1)
        ++count;
    return count;
}

QString rowTitle(const ModelService &service)
{
    // A service named "Work" on preset "Acme" reads "Work · Acme"; one still carrying the preset's
    // own name shows it only once.
    if (service.name == service.presetName)
        return service.name;
    return service.name + QStringLiteral(" · ") + service.presetName;
}

QString modelsLine(const QStringList &models)
{
    if (models.isEmpty())
        return L("没有启用的模型");
    // For ["a","b","c","d"] this gives "4 个模型已启用 · a, b, c", and the check below appends " …".
    QString line = L("{0} 个模型已启用", QString::number(models.size())) + QStringLiteral(" · ") +
                   models.mid(0, 3).join(QStringLiteral(", "));
    if (models.size() > 3)
        line += QStringLiteral(" …");
    return line;
}

namespace picks {

bool showsFilter(const QStringList &models)
{
    return models.size() > 10;
}

QStringList visible(const QStringList &models, const QString &filter)
{
    if (filter.isEmpty())
        return models;
    QStringList out;
    // The filter is not trimmed, so a leading space in it must also appear in a name for that name
    // to match.
    for (const QString &name : models)
        if (name.contains(filter, Qt::CaseInsensitive))
            out.append(name);
    return out;
}

QStringList rows(const QStringList &visibleNames)
{
    return visibleNames.mid(0, rowLimit);
}

std::optional<int> overflow(const QStringList &visibleNames)
{
    // 85 visible names give 5; exactly 80 give none, matching `rows` showing all of them.
    if (visibleNames.size() <= rowLimit)
        return std::nullopt;
    return int(visibleNames.size()) - rowLimit;
}

QString overflowText(int count)
{
    return L("还有 {0} 个，用筛选找到它们", QString::number(count));
}

std::optional<QString> defaultModel(const QStringList &models, const QSet<QString> &picked)
{
    // Walks `models`, not `picked`, so the result follows list order; picked names missing from
    // `models` are never returned.
    for (const QString &name : models)
        if (picked.contains(name))
            return name;
    return std::nullopt;
}

QStringList ordered(const QStringList &models, const QSet<QString> &picked)
{
    QStringList out;
    // Picked names missing from `models` are dropped, and the output can't contain duplicates
    // unless `models` does.
    for (const QString &name : models)
        if (picked.contains(name))
            out.append(name);
    return out;
}

std::optional<QString> typedName(const QString &typed)
{
    // A name of only spaces counts as nothing typed.
    const QString name = trimmed(typed);
    if (name.isEmpty())
        return std::nullopt;
    return name;
}
} // namespace picks
} // namespace modelservices
