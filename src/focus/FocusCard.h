#pragma once

#include "focus/FocusWidgets.h"
#include "focus/core/FocusCardMenu.h"
#include "model/FocusInboxItem.h"
#include "ui-kit/Look.h"

#include <QAbstractButton>
#include <QPointer>

class CopyMark;
class FocusChipButton;
class QDialog;
class QLabel;
class QMenu;
class QToolButton;
class QVBoxLayout;

// The read-only lines of one card: title and time, notices, the reason or
// the question's lines, and the footer.
class FocusRowView final : public KitWidget
{
    Q_OBJECT
public:
    explicit FocusRowView(QWidget *parent = nullptr);
    void show(const FocusInboxItem &item, bool opening, bool showsAccount, bool showsStatus, bool selected);

private:
    void clear();
    QVBoxLayout *m_lines;
};

// The card's main button: the row, clickable as a whole, and a drag source
// of the item id when the card may be dragged.
class FocusCardButton final : public QAbstractButton
{
    Q_OBJECT
public:
    explicit FocusCardButton(QWidget *parent = nullptr);
    FocusRowView *row() const { return m_row; }
    std::function<std::optional<QString>()> dragText; // none: no drag
    // While its drag runs (the drag has a loop of its own, in which host
    // replies land).
    bool dragging() const { return m_dragging; }

signals:
    void dragEnded();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    FocusRowView *m_row;
    QPoint m_pressAt;
    bool m_dragging = false;
};

// One item of the inbox as a card: its row, its chips or the question's
// answers, its menu, the error line, and its note editor, date sheet and
// end-live confirmation. A card is kept by item id: the list and the board
// hand it a newer item after a sync, and what it has open stays open.
class FocusCard final : public KitWidget
{
    Q_OBJECT
public:
    struct Options
    {
        QString identifierPrefix = QStringLiteral("focus");
        QString value;
        bool showsAccount = false;
        bool showsStatus = false;
        bool selected = false;
        bool opening = false;
        bool draggable = false;
        bool operator==(const Options &) const = default;
    };

    FocusCard(FocusEnvironment environment, FocusInboxItem item, Options options, std::function<void()> open,
              QWidget *parent = nullptr);
    ~FocusCard() override;
    const FocusInboxItem &item() const { return m_item; }
    const Options &options() const { return m_options; }
    // Whether the card is being dragged now; `dragEnded` follows its drag.
    bool dragging() const;
    FocusCardButton *mainButton() const { return m_main; }
    // Applies a newer copy of the item or new options; nothing when equal.
    void update(const FocusInboxItem &item, const Options &options);

    // The card's own commands, also the menu's.
    void editNote();
    void customSnooze();
    void confirmEndLive();
    void runPrimary();
    // The menu entries for the item now.
    QList<FocusMenuEntry> menuEntries() const;
    // Fills a menu with the entries (the context menu and the ⋯ button's).
    void fillMenu(QMenu *menu) const;
    QDialog *openDialog() const { return m_dialog; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void refresh() override;

private:
    void rebuild();
    void rebuildActions();
    void showError();
    // Whether the menu offers the person's own state, from the rules of the
    // inbox the card is in.
    bool manual() const;
    FocusErrorSink errorSink() const;
    QWidget *questionActions(const FocusInboxItem::Question &question);
    QToolButton *menuButton();

    FocusEnvironment m_env;
    FocusInboxItem m_item;
    Options m_options;
    std::function<void()> m_open;
    QDateTime m_created;
    QDateTime m_customDate;
    FocusCardButton *m_main;
    QWidget *m_actions = nullptr;
    QVBoxLayout *m_layout;
    QLabel *m_error;
    CopyMark *m_copied;
    QPointer<QDialog> m_dialog;
};
