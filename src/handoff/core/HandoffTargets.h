#pragma once

#include "model/Account.h"
#include "transcript/core/ReaderActions.h"

#include <QList>
#include <optional>

// The accounts a conversation can be handed to, in the host's order:
// signed-in accounts that are not demonstration accounts, without
// `excluding`. A CLI account is named by its engine's short name, with its
// label when another eligible CLI account shares that name; when an API
// service is among the eligible accounts every title carries its source tag.
QList<HandoffTarget> handoffTargets(const QList<Account> &accounts, const std::optional<QString> &excluding);
