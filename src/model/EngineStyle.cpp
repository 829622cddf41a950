/*
 * Resolves an engine id or display name to the name and colour the interface draws it with.
 */
#include "model/EngineStyle.h"

EngineStyle::EngineStyle(const std::optional<QString> &engine)
{
    static const QString claude = QStringLiteral("Claude");
    name = claude;
    hue = EngineHue::orange;
    // No engine keeps the Claude defaults set above. So does any id not matched below, because the
    // comparison is exact and "Codex" is not "codex".
    if (!engine)
        return;
    const QString &id = *engine;
    auto set = [this](QString display, EngineHue colour) {
        name = std::move(display);
        hue = colour;
    };
    if (id == u"codex")
        set(QStringLiteral("Codex"), EngineHue::green);
    else if (id == u"antigravity")
        set(QStringLiteral("Antigravity"), EngineHue::purple);
    else if (id == u"cursor")
        set(QStringLiteral("Cursor"), EngineHue::cyan);
    else if (id == u"copilot")
        set(QStringLiteral("Copilot"), EngineHue::blue);
    else if (id == u"deepseek")
        set(QStringLiteral("DeepSeek"), EngineHue::indigo);
    else if (id == u"grok")
        set(QStringLiteral("Grok"), EngineHue::gray);
}

EngineStyle EngineStyle::forName(const QString &name)
{
    static const QStringList known{QStringLiteral("codex"),    QStringLiteral("antigravity"),
                                   QStringLiteral("cursor"),   QStringLiteral("copilot"),
                                   QStringLiteral("deepseek"), QStringLiteral("grok"),
                                   QStringLiteral("claude")};
    EngineStyle style;
    style.name = name;
    const QString lower = name.toLower();
    // Lower-cased only for the lookup: "Codex" turns green, "claude" stays orange and "Gemini"
    // turns gray. The list must match the constructor's ids, or a listed id the constructor lacks
    // would show orange.
    style.hue = known.contains(lower) ? EngineStyle(lower).hue : EngineHue::gray;
    return style;
}
