#pragma once

#include "ui-kit/KitState.h"
#include "ui-kit/Look.h"

#include <QPointer>
#include <QUuid>
#include <functional>

class QLineEdit;
class QScrollArea;
class QVBoxLayout;
class QLabel;
class MenuRow;

// A floating searchable list: a search field, a titled list that filters as
// the user types, and optional footer actions. Picking a row or pressing
// Return reports the item; Escape asks to close. The panel never closes
// itself.
class PickerPanel final : public KitWidget
{
    Q_OBJECT
public:
    struct Action
    {
        QUuid id = QUuid::createUuid();
        QString title;
        QString symbol;
        std::function<void()> run;
    };

    PickerPanel(const QString &placeholder, const QString &sectionTitle, QList<PickerItem> items,
                std::optional<QString> selected, QList<Action> actions, std::function<void(PickerItem)> pick,
                std::function<void()> close, QWidget *parent = nullptr);
    ~PickerPanel() override;

    void setItems(QList<PickerItem> items, std::optional<QString> selected);
    QList<PickerItem> shownItems() const { return m_shown; }
    QString query() const;

protected:
    void refresh() override;
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void rebuildList();
    QRectF chromeRect() const;
    // The keyboard, held inside the panel, goes back to the control that
    // had it when the panel showed.
    void giveBackKeyboard();

    QString m_sectionTitle;
    QList<PickerItem> m_items;
    std::optional<QString> m_selected;
    QList<Action> m_actions;
    std::function<void(PickerItem)> m_pick;
    std::function<void()> m_close;
    QPointer<QWidget> m_opener;
    QList<PickerItem> m_shown;

    QLineEdit *m_search;
    QLabel *m_searchIcon;
    QScrollArea *m_scroll;
    QWidget *m_list;
    QVBoxLayout *m_listLayout;
    QWidget *m_footer = nullptr;
    QList<MenuRow *> m_actionRows;
};
