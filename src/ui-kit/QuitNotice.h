#pragma once

#include <QEvent>

// The person asked the application to quit. Before the application closes
// its windows it sends this notice to each of them, so that a window amid
// work ends that work soundly: work that would go on by itself (a batch's
// next conversations) stops after the request on its way, and a window whose
// one request is on its way (a save, a submit) refuses its close until that
// request has ended, which the application waits for.
namespace quitnotice {
// The notice's event type, the same for the whole run.
QEvent::Type type();
// Sends the notice to every top-level window.
void send();
} // namespace quitnotice
