#pragma once

// Angle brackets name our folders too; <thread> and <QString> are not ours.
#include <QString>
#include <model/Account.h>
#include <thread>
#include <workspace/Workspace.h>
