#pragma once

#include "model/SavedHost.h"

#include <QString>
#include <optional>
#include <qcoro/qcorotask.h>

// Where the new-project sheet adds a folder: to the host's projects of the
// library, which gives the path the host reports.
class NewProjectPort
{
public:
    NewProjectPort() = default;
    virtual ~NewProjectPort();
    NewProjectPort(const NewProjectPort &) = delete;
    NewProjectPort &operator=(const NewProjectPort &) = delete;

    // Adds the folder, or its new sub-folder, to the host's projects.
    virtual QCoro::Task<QString> addProject(SavedHost host, QString directory,
                                            std::optional<QString> newFolder) = 0;
};
