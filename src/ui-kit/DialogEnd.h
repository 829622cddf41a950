#pragma once

#include <QDialog>
#include <optional>
#include <qcoro/qcorotask.h>

// Waits until `dialog` has finished and gives the code it finished with, or
// nothing when it went without finishing (deleted with its parent window,
// or never shown and deleted). The wait never hangs on a dialog that goes
// away and never touches the dialog once it has ended: a dialog that
// deletes itself on close is safe, and whatever the caller needs from it
// (the button clicked, a field's text) must be read while it finishes, in a
// slot of its own signals, since after the wait it may be gone. The caller
// resumes on a later turn of the event loop, never inside the dialog's own
// signal, so it may delete the dialog then.
QCoro::Task<std::optional<int>> dialogEnd(QDialog *dialog);
