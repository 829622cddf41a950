#pragma once

#include <QObject>

class LibraryView;
class QToolButton;

// The options button at the right of the library screen's toolbar and its
// menu: a new conversation (while one can be composed), a new project and
// the batch management of the conversations. The menu is filled as it
// opens, from the screen as it is then.
class LibraryNewMenu final : public QObject
{
    Q_OBJECT
public:
    // Builds the button as a child of `parent`.
    LibraryNewMenu(LibraryView &view, QWidget *parent);

    QToolButton *button() const { return m_button; }
    void restyle();

private:
    void fill();

    LibraryView &m_view;
    QToolButton *m_button;
};
