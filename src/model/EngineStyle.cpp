#include "model/EngineStyle.h"

EngineStyle::EngineStyle(const std::optional<QString> &engine)
{
    static const QString claude = QStringLiteral("Claude");
    name = claude;
    if (!engine)
        return;
    const QString &id = *engine;
    if (id == u"codex")
        name = QStringLiteral("Codex");
    else if (id == u"antigravity")
        name = QStringLiteral("Antigravity");
    else if (id == u"cursor")
        name = QStringLiteral("Cursor");
    else if (id == u"copilot")
        name = QStringLiteral("Copilot");
    else if (id == u"deepseek")
        name = QStringLiteral("DeepSeek");
    else if (id == u"grok")
        name = QStringLiteral("Grok");
}

EngineStyle EngineStyle::forName(const QString &name)
{
    EngineStyle style;
    style.name = name;
    return style;
}
