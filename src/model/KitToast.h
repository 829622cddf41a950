#pragma once

#include <QString>
#include <QUuid>
#include <functional>
#include <optional>

// A transient notice at the bottom of a screen. Two toasts are the same toast
// exactly when their ids are equal.
struct KitToast
{
    QUuid id = QUuid::createUuid();
    QString message;
    std::optional<QString> actionTitle;
    QString actionIdentifier = QStringLiteral("toastAction");
    QString symbol = QStringLiteral("checkmark.circle");
    std::function<void()> action;

    bool operator==(const KitToast &other) const { return id == other.id; }
    // The action button shows only with both a title and an action.
    bool showsAction() const { return actionTitle.has_value() && bool(action); }
};
