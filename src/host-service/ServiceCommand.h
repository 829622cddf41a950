#pragma once

#include "platform/UserServices.h"

#include <QString>
#include <qcoro/qcorotask.h>

// One operation of the per-user service manager on a label, ended after the
// manager's time-out. A program that could not be launched fails as the
// manager reports it; every other failure throws HostError with the text
// the user sees.
QCoro::Task<> serviceCommand(UserServices::Command command, QString label);
