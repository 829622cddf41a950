/*
 * Adapts a weakly held conversation library to the conversation screen's port: organise is passed
 * on to it, and a conversation's batch scope is found among its projects.
 */
#include "library/ConversationScreenLibrary.h"

#include "library/core/ConversationLibrary.h"

ConversationScreenLibrary::ConversationScreenLibrary(ConversationLibrary &library) : m_library(&library) {}

ConversationScreenLibrary::~ConversationScreenLibrary() = default;

QCoro::Task<> ConversationScreenLibrary::organize(LibraryChoice choice, std::optional<QString> title,
                                                  SavedHost host)
{
    QPointer<ConversationLibrary> library = m_library;
    if (!library)
        co_return;
    co_await library->organize(std::move(choice), std::move(title), std::move(host));
}

BatchSessionScope ConversationScreenLibrary::batchScope(const QString &sessionID) const
{
    // The first project listing the ID decides the scope; no match, or a library already gone,
    // falls back to all conversations.
    if (m_library)
        for (const ProjectGroup &group : m_library->projects())
            for (const Conversation &member : group.sessions)
                if (member.id == sessionID)
                    return BatchSessionScope::project(group);
    return BatchSessionScope::all();
}
