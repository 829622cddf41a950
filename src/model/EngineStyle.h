#pragma once

#include <QString>
#include <optional>

// How an agent engine is shown: the one table of engine display names.
// The colour joins this record with the palette of the UI kit.
struct EngineStyle
{
    QString name;

    // The style of an engine id, compared exactly; any other id and none
    // show as Claude.
    explicit EngineStyle(const std::optional<QString> &engine);
    // The style for a text that may already be a display name: the name is
    // kept as given.
    static EngineStyle forName(const QString &name);

    bool operator==(const EngineStyle &) const = default;

private:
    EngineStyle() = default;
};
