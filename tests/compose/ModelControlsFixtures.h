#pragma once

#include "compose/core/ModelControlsRules.h"
#include "model/ModelCatalog.h"
#include "model/SavedHost.h"

#include <QString>
#include <QStringList>
#include <optional>

// Selections, model choices and inputs for the tests of the model controls
// and of their rules; a null text stands for an absent value.
inline std::optional<QString> opt(const char *text)
{
    return text ? std::optional(QString::fromUtf8(text)) : std::nullopt;
}

inline ModelSelection selection(const char *model, const char *effort = nullptr,
                                const char *thinking = nullptr)
{
    return ModelSelection{opt(model), opt(effort), opt(thinking)};
}

inline ModelChoice choice(const QString &value, const QString &name, const QStringList &efforts = {},
                          bool adaptive = false, bool off = false)
{
    ModelChoice c;
    c.value = value;
    c.name = name;
    c.efforts = efforts;
    c.adaptive = adaptive;
    c.off = off;
    return c;
}

inline ModelControlsInputs inputsFor(const SavedHost &host, const QString &account = QStringLiteral("a1"))
{
    ModelControlsInputs inputs;
    inputs.host = host;
    inputs.account = account;
    inputs.engine = QStringLiteral("claude");
    return inputs;
}
