#pragma once

#include <QHash>
#include <QSet>
#include <QString>

// The outcome of one batch of library actions: the conversations it changed
// and, for the others, why not.
struct BatchSessionResult
{
    QSet<QString> succeeded;
    QHash<QString, QString> failures; // conversation id -> text

    bool operator==(const BatchSessionResult &) const = default;
};
