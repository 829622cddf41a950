#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <Qt>
#include <functional>
#include <qcoro/qcorotask.h>

class QMimeData;

// The draft text view's decisions, without widgets: what Return does, how
// tall the box is and which pasted things are images.
namespace draftkeys {
enum class Action
{
    submit,    // the plain send
    alternate, // the alternate send (Alt-Return)
    newline,   // a line break in the draft
    ignore,    // swallowed: a held-down key repeating
    standard   // the text view's own handling
};

// Return and keypad Enter only, while the view is editable and holds no
// text still being composed by an input method. Command is Ctrl here,
// Option is Alt and Control is the Meta (Super) key; keypad and other
// flags do not count.
Action action(int key, Qt::KeyboardModifiers modifiers, bool autoRepeat, bool composing, bool editable,
              bool hasAlternate);

// Height of the box: the text's height held between `fewest` and `most`
// lines, plus the 3-point inset above and below.
int height(int lineHeight, int fewest, int most, int measured);

// One image found on a pasteboard: the bytes, read when the import asks.
using ImageLoader = std::function<QCoro::Task<QByteArray>()>;

// A local file whose extension names an image type.
bool isImageFile(const QString &path);
// The image formats offered, in the offered order; PNG when offered, else
// the first; empty when none.
QString imageFormat(const QStringList &formats);
// One loader per image file among the URLs; otherwise one for the image
// data offered; none when nothing is an image.
QList<ImageLoader> loaders(const QMimeData *data);
bool hasImages(const QMimeData *data);
} // namespace draftkeys
