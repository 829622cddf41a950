#pragma once

#include "model/ModelService.h"

#include <QList>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

// The shared words and small decisions of the API model services: regions,
// standards, billing, how a service's requests run, how a service row reads,
// and the model checklist of the add sheet and the editor.
namespace modelservices {
// ("global", "海外"), ("local", "本机"), ("cn", "国内"), in this order, the
// titles in the interface language.
QList<QPair<QString, QString>> regions();
// "Anthropic 标准" for "anthropic", "OpenAI 标准" for anything else.
QString standardName(const QString &standard);
QString billingName(bool plan);
// How a service's requests run; every vendor but Anthropic itself gets the
// warning that the tools depend on the vendor's model.
QString runnerNote(const QString &presetID, const QString &standard);
// "Anthropic" for "anthropic", "OpenAI" for anything else.
QString standardTag(const QString &standard);

// Text with white space and line breaks removed at both ends.
QString trimmed(const QString &text);
// Characters as a reader counts them (grapheme clusters), not code units.
int perceivedLength(const QString &text);

// The row of a service: its name once when it is the vendor's, else
// "<name> · <vendor>".
QString rowTitle(const ModelService &service);
// "2 个模型已启用 · a, b", the first three names and " …" after more, or
// "没有启用的模型".
QString modelsLine(const QStringList &models);

// The model checklist.
namespace picks {
inline constexpr int rowLimit = 80;
// A filter field is offered from 11 models on.
bool showsFilter(const QStringList &models);
// The names containing `filter` as typed, ignoring case; all for an empty
// filter.
QStringList visible(const QStringList &models, const QString &filter);
// The first 80 of the visible names.
QStringList rows(const QStringList &visibleNames);
// How many visible names lie beyond the rows; none when all show.
std::optional<int> overflow(const QStringList &visibleNames);
// "还有 {0} 个，用筛选找到它们".
QString overflowText(int count);
// The first name of `models` that is picked, whatever the filter hides.
std::optional<QString> defaultModel(const QStringList &models, const QSet<QString> &picked);
// The picked names in the order of `models`.
QStringList ordered(const QStringList &models, const QSet<QString> &picked);
// The name a manual entry adds: trimmed, none when nothing is left.
std::optional<QString> typedName(const QString &typed);
} // namespace picks
} // namespace modelservices
