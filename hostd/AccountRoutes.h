#pragma once

#include <QJsonObject>
#include <optional>

// The synthetic account "api" that gathers the API model services the user
// added on this host, for the bootstrap; none while there is none. With
// VIRUREVOR_HOST_API_SERVICES=1 a host without stored services starts with
// "DeepSeek" (two models), a switched-off "Kimi" and "OpenRouter" (one model).
std::optional<QJsonObject> apiModelsAccount();
