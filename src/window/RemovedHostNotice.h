#pragma once

#include <QString>
#include <QStringList>

class QWidget;

// What the window says when a host is removed from this computer: how many
// of its prompts were taken back unsent, with their texts, readable until the
// person dismisses the notice; and, when the host was not reached, that this
// computer could not be revoked there.
namespace removedhostnotice {
QString withdrawnText(qsizetype count);
QString unreachedText(const QString &host);
// Both open over `window` without a loop of their own and go with it or when
// dismissed; nothing is shown without a window.
void showWithdrawn(QWidget *window, const QStringList &texts);
void showUnreached(QWidget *window, const QString &host);
} // namespace removedhostnotice
