#pragma once

#include "focus/core/FocusColumns.h"
#include "focus/core/FocusInboxRules.h"
#include "focus/core/FocusInboxService.h"

using FocusFilterChipValue = focuslist::FilterChip;
#include "model/SavedHost.h"
#include "ui-kit/BuiltOnSight.h"
#include "ui-kit/Look.h"
#include "workspace/FocusState.h"

#include <QAbstractButton>
#include <QLayout>
#include <QPointer>
#include <functional>
#include <optional>

// The shared error text of the inbox sheet: the list or the board shows it,
// every card action writes it.
class FocusErrorText final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FocusErrorText)
public:
    explicit FocusErrorText(QObject *parent = nullptr) : QObject(parent) {}
    const std::optional<QString> &text() const { return m_text; }
    void set(std::optional<QString> text);
    // A sink that writes here while this object lives.
    FocusErrorSink sink();

signals:
    void changed();

private:
    std::optional<QString> m_text;
};

// What the focus views are built from.
struct FocusEnvironment
{
    // The focus inbox shown and acted on; none draws an empty inbox, and a
    // card's host action then fails with the line asking to connect the host.
    QPointer<FocusInboxService> inbox;
    SavedHost host;
    std::optional<QString> selectedID;        // the conversation open in the window
    std::function<void()> openScheduledTasks; // empty where the window has no scheduled tasks
    std::function<void()> onOpen;             // after an item's conversation was opened
    QPointer<FocusErrorText> error;
    // Counts the selected host's scheduled tasks; empty where the host or
    // the window has none.
    std::function<PausedAutomations::Fetch()> pausedFetch;

    const FocusState *state() const { return inbox ? &inbox->state() : nullptr; }
    // What the views draw of the inbox as it was stored; none without one.
    const FocusBoardDescription *board() const
    {
        return inbox && inbox->board() ? &*inbox->board() : nullptr;
    }
    // What the views draw of the inbox for a search: the stored description
    // without one, else the inbox described again with the cards it finds.
    std::optional<FocusBoardDescription> board(const QString &search) const;
};

// Opens items from the list or the board: one at a time is marked as
// opening; a failure is written to the shared error text.
class FocusOpener final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FocusOpener)
public:
    explicit FocusOpener(FocusEnvironment environment, QObject *parent = nullptr);
    const std::optional<QString> &opening() const { return m_opening; }
    void open(const FocusInboxItem &item);

signals:
    void openingChanged();

private:
    void setOpening(std::optional<QString> id);
    FocusEnvironment m_env;
    std::optional<QString> m_opening;
};

// A chip of the list's filter bar: a title and a count, filled while picked.
class FocusFilterChip final : public QAbstractButton
{
    Q_OBJECT
public:
    FocusFilterChip(const FocusFilterChipValue &chip, bool selected, QWidget *parent = nullptr);
    bool selected() const { return m_selected; }
    bool filled() const { return m_filled; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::optional<qint64> m_count;
    bool m_selected;
    bool m_filled;
};

// A header of a section or a column: the title, the total in a capsule and,
// for one that folds, a chevron.
class FocusSectionHeader final : public QAbstractButton
{
    Q_OBJECT
public:
    FocusSectionHeader(const QString &title, std::optional<qint64> total, std::optional<bool> open,
                       QWidget *parent = nullptr, const QString &hint = QString());
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::optional<qint64> m_total;
    std::optional<bool> m_open; // none: does not fold
    QString m_hint;
    bool m_dimmed = false;

public:
    void setDimmed(bool dimmed)
    {
        m_dimmed = dimmed;
        update();
    }
};

// A capsule chip of a card: a symbol and a title, strong for the primary.
class FocusChipButton final : public QAbstractButton
{
    Q_OBJECT
public:
    FocusChipButton(const QString &title, const QString &symbol, bool strong = false,
                    QWidget *parent = nullptr);
    void setLabel(const QString &title, const QString &symbol);
    QString symbol() const { return m_symbol; }
    bool strong() const { return m_strong; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;

private:
    QFont labelFont() const;
    QString m_symbol;
    bool m_strong;
};

// Lays its items out in rows that wrap, items top-aligned, 6 points apart.
class FocusFlowLayout final : public QLayout
{
public:
    explicit FocusFlowLayout(QWidget *parent = nullptr);
    ~FocusFlowLayout() override;
    void addItem(QLayoutItem *item) override;
    int count() const override { return int(m_items.size()); }
    QLayoutItem *itemAt(int index) const override { return m_items.value(index); }
    QLayoutItem *takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect &rect) override;

private:
    QSizeF measure(int index, std::optional<double> width) const;
    QList<QLayoutItem *> m_items;
};

// Where a card of a long list or column will stand until it scrolls into
// view: as tall as a card.
BuiltOnSight *focusCardSlot(std::function<void(BuiltOnSight *)> build, QWidget *parent);

// A one-line toggle: "这个定时任务更早的 N 次提问".
class FoldedQuestions final : public QAbstractButton
{
    Q_OBJECT
public:
    FoldedQuestions(int count, bool open, QWidget *parent = nullptr);
    void setOpen(bool open);
    bool isOpen() const { return m_open; }
    static QString title(int count);
    QSize sizeHint() const override;

signals:
    void toggledOpen(bool open);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_count;
    bool m_open;
};

// Redraws `owner` with `rebuild` once after any number of notices in one
// turn of the event loop: a change of the inbox, of its index, of the shared
// error or of the item being opened, and of a stored setting `storedKey`
// accepts.
void redrawOnFocusChanges(QWidget *owner, const FocusEnvironment &environment, FocusOpener *opener,
                          std::function<bool(const QString &)> storedKey, std::function<void()> rebuild);

// Keeps the keyboard focus across a redraw of `scope`: when the control that
// had it is gone or hidden afterwards, the control of the same name drawn in
// its place takes it, so a key press that redraws the inbox does not drop
// the keyboard user back to the top of the sheet.
class FocusKeptByName final
{
public:
    explicit FocusKeptByName(QWidget *scope);
    // Call once the redraw is done.
    void restore() const;

private:
    QPointer<QWidget> m_scope;
    QPointer<QWidget> m_had;
    QString m_name;
};
