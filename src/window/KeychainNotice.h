#pragma once

#include <QPointer>
#include <QString>
#include <qcoro/qcorotask.h>

class Keychain;
class QWidget;

// What the window says of the keychain beyond one call. Where no Secret
// Service is on the session bus, pairing tokens and relay channel keys are
// kept in private files: every run that keeps them there says so, by a toast
// over the window that names the folder (the diagnostics show it too). And
// when the keychain does not take a write (no answer, an error), a toast
// says that it is being tried again.
namespace keychainnotice {
// The notice's text for the folder.
QString text(const QString &folder);
// The toast's text while the keychain's writes are being tried again.
QString troubleText();
// Follows the keychain over `window` while the window exists: once the store
// of this run is known, the notice when it is private files; then a toast
// each time writes start failing. The toasts are children of the window.
QCoro::Task<> follow(QPointer<QWidget> window, Keychain &keychain);
} // namespace keychainnotice
