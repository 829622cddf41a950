#pragma once

#include "ui-kit/Look.h"

#include <QDialog>
#include <QPointer>
#include <optional>

class QLabel;
class QHBoxLayout;
class QVBoxLayout;

// The common frame of modal sheets: a header (optional symbol tile, title,
// subtitle), the caller's form, a hairline and a footer whose buttons sit at
// the trailing edge. The caller's actions decide how the sheet ends.
class KitSheet : public QDialog
{
    Q_OBJECT
public:
    KitSheet(const QString &title, const std::optional<QString> &subtitle = std::nullopt,
               const std::optional<QString> &symbol = std::nullopt, std::optional<int> width = 520,
               bool scrolls = false, QWidget *parent = nullptr);

    // The body: a column with 18 points between rows.
    QVBoxLayout *fields() const { return m_fields; }
    // Appends a footer button after the ones already there.
    void addAction(QWidget *button);
    bool scrolls() const { return m_scrolls; }
    // Makes `dialog` give the keyboard focus back, when it closes, to the
    // control that had it when it opened (every KitSheet does). Escape
    // closes a dialog as its cancel.
    static void returnsFocus(QDialog *dialog);
    // A sheet shown inside another window (a dialog that holds it) is
    // dismissed through that window. Called as `sheet` shows: `holder`
    // becomes that window, with `sheet` filtering its events, and a former
    // holder is let go.
    static void followHolder(QWidget *sheet, QPointer<QWidget> &holder);
    // In the sheet's filter on its holder while it must not be dismissed:
    // whether `event` is one that would dismiss it (the holder's close,
    // which is refused, or Escape), to be swallowed.
    static bool refusesDismissal(QEvent *event);

protected:
    void paintEvent(QPaintEvent *event) override;
    virtual void refresh();

private:
    QWidget *m_tile = nullptr;
    QLabel *m_title;
    QLabel *m_subtitle = nullptr;
    QWidget *m_footer;
    QHBoxLayout *m_actions;
    QVBoxLayout *m_fields;
    bool m_scrolls;
    std::optional<QString> m_symbol;
};
