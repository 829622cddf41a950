#pragma once

#include <QJsonObject>
#include <optional>

// The synthetic account that gathers the API model services of this host,
// offered in the bootstrap when VIRUREVOR_HOST_API_SERVICES=1: "DeepSeek"
// with two models, a switched-off "Kimi" and "OpenRouter" with one model.
std::optional<QJsonObject> apiModelsAccount();
