#pragma once

#include <QVariant>

#include "compose/core/QueueTrayState.h"
#include "model/QueuedMessage.h"
#include "ui-kit/KitState.h"
#include "ui-kit/Look.h"

#include <functional>
#include <optional>

class QLabel;
class QScrollArea;
class QVBoxLayout;
class QAbstractButton;

// The decisions of the tray, without widgets. `large` is an accessibility
// text size.
namespace queuetray {
inline constexpr int rowHeight = 32;
inline constexpr int side = 14;
inline constexpr int glyph = 13;
inline constexpr int target = 28;

// Errors that say why the whole queue stopped; they belong in the header.
bool isQueueReason(const QString &error);
bool paused(const QList<QueuedMessage> &items);
int collapsedLimit(bool large);
QString subtitle(const QList<QueuedMessage> &items);
QString accessibilityLabel(const QList<QueuedMessage> &items);
QList<QueuedMessage> visible(const QList<QueuedMessage> &items, bool showsAll, bool large);
bool scrolls(qsizetype count, bool showsAll, bool large);
// The show-all button's text, or none when every item fits.
std::optional<QString> showAllTitle(qsizetype count, bool showsAll, bool large);
// The message on one line: every kind of line break becomes one space.
QString rowText(const QueuedMessage &item);
// The item's own problem, translated; none for a queue reason.
std::optional<QString> problem(const QueuedMessage &item);
QString sendNowTitle(bool running, bool steerable);
QString sendNowSymbol(bool running, bool steerable);
} // namespace queuetray

// The panel of messages waiting in the host's queue: a header with the
// title, the count and the state, and a row per message with send now,
// take back into the composer and remove. It keeps no state of its own:
// collapsing and showing all are the owner's, and every action calls it.
class QueueTray final : public KitWidget
{
    Q_OBJECT
public:
    using State = QueueTrayState;
    struct Actions
    {
        std::function<void(const QueuedMessage &)> sendNow;
        std::function<void(const QueuedMessage &)> edit;
        std::function<void(const QueuedMessage &)> remove;
        std::function<void()> resume;
    };

    QueueTray(State state, Binding<bool> collapsed, Binding<bool> showsAll, Actions actions,
              QWidget *parent = nullptr);

    void setState(State state);
    const State &state() const { return m_state; }
    void toggle();
    void toggleShowsAll();
    // The context menu of a row, in menu order (tests and keyboard use).
    QMenu *menuFor(const QueuedMessage &item);

protected:
    void refresh() override;
    void paintEvent(QPaintEvent *event) override;

private:
    void rebuild();
    bool refocus(const QString &name, const QVariant &row, const QList<QWidget *> &going);
    QWidget *row(const QueuedMessage &item);
    QAbstractButton *iconButton(const QString &symbol, const QString &title, const QString &identifier,
                                std::function<void()> run, QWidget *parent);

    State m_state;
    Binding<bool> m_collapsed;
    Binding<bool> m_showsAll;
    Actions m_actions;
    QVBoxLayout *m_layout;
    QAbstractButton *m_title = nullptr;
    QWidget *m_body = nullptr;
    // The control the keyboard was on while the tray is made again.
    QString m_keptName;
    QVariant m_keptRow;
};
