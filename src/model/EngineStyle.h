#pragma once

#include <QString>
#include <optional>

// The standard named colour an engine is drawn in; the UI kit turns it into
// a colour of the palette.
enum class EngineHue
{
    orange,
    green,
    purple,
    cyan,
    blue,
    indigo,
    gray
};

// How an agent engine is shown: the one table of engine display names and
// colours.
struct EngineStyle
{
    QString name;
    EngineHue hue = EngineHue::orange;

    // The style of an engine id, compared exactly; any other id and none
    // show as Claude.
    explicit EngineStyle(const std::optional<QString> &engine);
    // The style for a text that may already be a display name: the name is
    // kept as given; a known engine id in any case gives that engine's
    // colour, any other name gray.
    static EngineStyle forName(const QString &name);

    bool operator==(const EngineStyle &) const = default;

private:
    EngineStyle() = default;
};
