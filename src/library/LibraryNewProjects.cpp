/*
 * Passes the new-project sheet's additions to the conversation library through a weak pointer.
 */
#include "library/LibraryNewProjects.h"

#include "library/core/ConversationLibrary.h"
#include "platform/CancellationError.h"

LibraryNewProjects::LibraryNewProjects(ConversationLibrary &library) : m_library(&library) {}

LibraryNewProjects::~LibraryNewProjects() = default;

QCoro::Task<QString> LibraryNewProjects::addProject(SavedHost host, QString directory,
                                                    std::optional<QString> newFolder)
{
    QPointer<ConversationLibrary> library = m_library;
    // Once the library is deleted, an addition throws `CancellationError` instead of reaching it.
    if (!library)
        throw CancellationError();
    co_return co_await library->addProject(std::move(host), std::move(directory), std::move(newFolder));
}
