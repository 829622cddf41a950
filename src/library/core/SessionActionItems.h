#pragma once

#include "model/Conversation.h"
#include "library/core/LibraryChoice.h"

#include <QList>
#include <QString>

// The menu items one conversation offers, in menu order; an item whose
// condition fails is absent. Everything but the handoff only writes a choice.
struct SessionActionItem
{
    enum class Kind
    {
        handoff,
        rename,
        archiveOrRestore,
        remove
    };
    Kind kind = Kind::rename;
    QString text;
    QString symbol;
    QString objectName;
    bool destructive = false;
    std::optional<LibraryChoice> choice; // none for the handoff submenu

    bool operator==(const SessionActionItem &) const = default;
};

namespace sessionactions {
// `archived`: the conversation is shown as archived; `hostSelected` and
// `hasHandoffTargets`: a host is selected and another account can take the
// conversation over.
QList<SessionActionItem> items(const Conversation &conversation, bool archived, bool hostSelected,
                               bool hasHandoffTargets);
} // namespace sessionactions
