#pragma once

#include "library/LibraryView.h"

#include <QObject>
#include <QPointer>

class QStackedLayout;

// The conversations pushed over the library screen's projects: the path of
// conversations opened from it, the last one shown under a bar that goes
// back. The conversation screen is made anew for each conversation; going
// back past the first shows the projects again.
class LibraryConversationPage final : public QObject
{
    Q_OBJECT
public:
    // `pages` holds `root` (the projects) and the pushed page.
    LibraryConversationPage(LibraryView &view, QStackedLayout &pages, QWidget &root,
                            LibraryView::ConversationFactory factory);

    const QList<Conversation> &path() const { return m_path; }
    // Puts `conversation` on the path without showing it (`open` does).
    void append(const Conversation &conversation) { m_path.append(conversation); }
    void open(const Conversation &conversation);
    void back();

signals:
    void pathChanged();

private:
    LibraryView &m_view;
    QStackedLayout &m_pages;
    QWidget &m_root;
    const LibraryView::ConversationFactory m_factory;
    QList<Conversation> m_path;
    QPointer<QWidget> m_conversationPage;
};
