#pragma once

#include "compose/core/NewProjectPort.h"

#include <QPointer>

class ConversationLibrary;

// The new-project sheet's folders go to the library's projects. Held weakly:
// an addition once the library is gone fails as cancelled instead of
// reaching it.
class LibraryNewProjects final : public NewProjectPort
{
public:
    explicit LibraryNewProjects(ConversationLibrary &library);
    ~LibraryNewProjects() override;

    QCoro::Task<QString> addProject(SavedHost host, QString directory,
                                    std::optional<QString> newFolder) override;

private:
    QPointer<ConversationLibrary> m_library;
};
