#pragma once

#include "focus/FocusWidgets.h"
#include "ui-kit/Look.h"

class FocusBoard;
class FocusInboxList;
class QLineEdit;
class QScrollArea;
class SpinningRing;
class ToastHost;

// The inbox as a sheet of the main window, "收件箱": the board from 860
// points of width, the list below that, a search field kept across the
// switch, "完成", the inbox toast, and F5 to refresh while the list shows.
class FocusInboxSheet final : public KitWidget
{
    Q_OBJECT
public:
    // `close` closes the sheet; opening an item closes it too.
    FocusInboxSheet(FocusEnvironment environment, std::function<void()> close, QWidget *parent = nullptr);
    ~FocusInboxSheet() override;
    bool showsBoard() const { return m_showsBoard; }
    bool refreshing() const { return m_refreshing; }
    QString search() const;
    FocusBoard *board() const { return m_board; }
    FocusInboxList *list() const { return m_list; }
    // Asks the host for a fresh inbox, then the lists; busy until both end.
    void refreshList();

signals:
    void refreshingChanged();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void applyWidth();
    void setRefreshing(bool refreshing);

    FocusEnvironment m_env;
    std::function<void()> m_close;
    FocusErrorText *m_error;
    QLineEdit *m_search;
    FocusBoard *m_board;
    QScrollArea *m_listScroll;
    FocusInboxList *m_list;
    SpinningRing *m_busy;
    ToastHost *m_toast = nullptr;
    bool m_showsBoard = false;
    bool m_refreshing = false;
    bool m_started = false;
};
