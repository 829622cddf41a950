#pragma once

#include <QString>

class Defaults;
class Keychain;
class QWidget;

// Where no Secret Service answers, pairing tokens and relay channel keys are
// kept in private files. The user is told so once, by a toast over the
// window that names the folder; later the diagnostics show it.
namespace keychainnotice {
// Whether the notice is still to be shown for this store.
bool due(const Keychain &keychain, const Defaults &defaults);
// The notice's text for the folder.
QString text(const QString &folder);
// Shows the notice over `window` when it is due and remembers that it was
// shown. The toast is a child of the window.
void showOnce(QWidget *window, const Keychain &keychain, Defaults &defaults);
} // namespace keychainnotice
