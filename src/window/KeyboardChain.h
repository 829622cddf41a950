#pragma once

#include <QList>
#include <QRect>

class QWidget;

// The keyboard's way through a window's content, worked out afresh at every
// step from what is on screen, so that controls that come and go (cards, the
// queue tray, a folder panel) take their place without anyone listing them.
namespace keyboardchain {
// Whether a control at `a` is read before one at `b` among siblings: above
// it, or beside it to the left where the two share a line.
bool readsBefore(const QRect &a, const QRect &b);

// The controls Tab visits under `root`, in reading order: shown, enabled,
// taking focus by Tab. A list is one stop (its arrows move inside it); a
// scroll area with no name of its own is only a frame for what it holds.
QList<QWidget *> stops(QWidget *root);

// The stop after (or, with `next` false, before) `from` under `root`,
// wrapping at the ends; `from` may be any widget under `root`, a stop or
// not. Null when `root` holds no stop.
QWidget *following(QWidget *root, QWidget *from, bool next);

// The first stop under `pane`, or null.
QWidget *first(QWidget *pane);

// Marks `root` as the owner of the keyboard's way for everything under it.
void makeRoot(QWidget *root);
// The nearest marked ancestor of `widget`, or null.
QWidget *rootOf(QWidget *widget);
// Moves the focus from `from` to the stop after (before) it under its root;
// false where `from` has no root or the root no stop.
bool step(QWidget *from, bool next);
} // namespace keyboardchain
