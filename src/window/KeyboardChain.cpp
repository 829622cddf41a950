#include "window/KeyboardChain.h"

#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QTextEdit>
#include <QWidget>

namespace {
const char *const keyboardChainRootProperty = "keyboardChainRoot";

// The children of `parent` that are widgets inside its window, in reading
// order. Insertion keeps siblings that share a place in creation order.
QList<QWidget *> keyboardChainChildren(QWidget *parent)
{
    QList<QWidget *> ordered;
    for (QObject *object : parent->children()) {
        auto *child = qobject_cast<QWidget *>(object);
        if (!child || child->isWindow() || child->isHidden())
            continue;
        qsizetype at = ordered.size();
        while (at > 0 && keyboardchain::readsBefore(child->geometry(), ordered[at - 1]->geometry()))
            --at;
        ordered.insert(at, child);
    }
    return ordered;
}

bool keyboardChainTakesTab(const QWidget *widget)
{
    return (widget->focusPolicy() & Qt::TabFocus) && widget->isEnabled() &&
           (!widget->focusProxy() || widget->focusProxy() == widget);
}

// A plain scroll area that only frames its content; the text views and
// lists are controls of their own.
bool keyboardChainFrameOnly(const QWidget *widget)
{
    if (!qobject_cast<const QAbstractScrollArea *>(widget) ||
        qobject_cast<const QAbstractItemView *>(widget) || qobject_cast<const QTextEdit *>(widget) ||
        qobject_cast<const QPlainTextEdit *>(widget))
        return false;
    return qobject_cast<const QScrollArea *>(widget) || widget->accessibleName().isEmpty();
}

// Where `from` sits in the chain being read: the index of its stop (itself,
// or the list it is inside), or else the number of stops read before it.
struct KeyboardChainPlace
{
    qsizetype stop = -1;
    qsizetype before = -1;
};

// Walks `widget`'s children in reading order, appending the stops and
// noting where `from` sits.
void keyboardChainWalk(QWidget *widget, QWidget *from, QList<QWidget *> &stops, KeyboardChainPlace &place)
{
    for (QWidget *child : keyboardChainChildren(widget)) {
        const bool list = qobject_cast<QAbstractItemView *>(child) != nullptr;
        const bool isStop = keyboardChainTakesTab(child) && !keyboardChainFrameOnly(child);
        if (from && child == from && !isStop)
            place.before = stops.size();
        if (isStop) {
            if (from && (child == from || (list && child->isAncestorOf(from))))
                place.stop = stops.size();
            stops.append(child);
        }
        // A list's own children (its editors, the buttons of a row) belong to
        // the list's keys.
        if (!list)
            keyboardChainWalk(child, from, stops, place);
    }
}
} // namespace

namespace keyboardchain {
bool readsBefore(const QRect &a, const QRect &b)
{
    if (a.bottom() < b.top())
        return true;
    if (b.bottom() < a.top())
        return false;
    return a.left() < b.left();
}

QList<QWidget *> stops(QWidget *root)
{
    QList<QWidget *> result;
    KeyboardChainPlace place;
    if (root)
        keyboardChainWalk(root, nullptr, result, place);
    return result;
}

QWidget *following(QWidget *root, QWidget *from, bool next)
{
    if (!root)
        return nullptr;
    QList<QWidget *> chain;
    KeyboardChainPlace place;
    keyboardChainWalk(root, from, chain, place);
    // A control that is going (hidden, or in a part that hides) is read from
    // the nearest part still shown, so the way goes on from where it was
    // rather than from the start of the window.
    for (QWidget *shown = from;
         place.stop < 0 && place.before < 0 && shown && shown != root && root->isAncestorOf(shown);) {
        shown = shown->parentWidget();
        if (!shown || shown == root)
            break;
        chain.clear();
        place = {};
        keyboardChainWalk(root, shown, chain, place);
    }
    if (chain.isEmpty())
        return nullptr;
    qsizetype at;
    if (place.stop >= 0)
        at = place.stop + (next ? 1 : -1);
    else if (place.before >= 0)
        at = next ? place.before : place.before - 1;
    else // nothing of the chain has the focus: start at an end
        at = next ? 0 : chain.size() - 1;
    const qsizetype size = chain.size();
    return chain[((at % size) + size) % size];
}

QWidget *first(QWidget *pane)
{
    const QList<QWidget *> chain = stops(pane);
    return chain.isEmpty() ? nullptr : chain.first();
}

void makeRoot(QWidget *root)
{
    root->setProperty(keyboardChainRootProperty, true);
}

QWidget *rootOf(QWidget *widget)
{
    for (QWidget *w = widget; w; w = w->isWindow() ? nullptr : w->parentWidget())
        if (w->property(keyboardChainRootProperty).toBool())
            return w;
    return nullptr;
}

bool step(QWidget *from, bool next)
{
    QWidget *root = rootOf(from);
    QWidget *target = following(root, from, next);
    if (!target)
        return false;
    target->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}
} // namespace keyboardchain
