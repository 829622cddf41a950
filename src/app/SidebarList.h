#pragma once

#include "app/SidebarDerivation.h"

#include <QAbstractListModel>
#include <QListView>
#include <QStyledItemDelegate>
#include <memory>
#include <optional>

// One line of the sidebar's list area.
struct SidebarEntry
{
    enum class Kind { header, section, conversation, project, projectSession, empty };
    Kind kind = Kind::empty;
    // Stable identity ("section-pinned", ...); conversation rows, thousands
    // of them, leave it empty and make it when asked (`identity`).
    QString id;
    QString title;        // header, section and empty texts
    std::optional<qint64> count;
    double topInset = 10; // headers
    std::optional<SessionMark> mark;
    // Conversation rows: the conversation, kept alive by the model's rows.
    const Conversation *conversation = nullptr;
    sidebar::RowFlags flags;
    bool showsProjectLine = false;
    std::shared_ptr<const ProjectGroup> group; // project rows and their members
    std::optional<QString> hint;
    bool open = false;
    bool pinnedTier = false;

    // "conversation-perspective-<conversation>" for a conversation row, `id` otherwise.
    QString identity() const;
};

// The entries of the list area, rebuilt from the derived inputs; only the
// rows that scroll into view are painted.
class SidebarListModel final : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role { EntryRole = Qt::UserRole + 1, IdRole };
    explicit SidebarListModel(QObject *parent = nullptr);
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    // `rows` keeps alive the conversations the entries point to.
    void setEntries(QList<SidebarEntry> entries, std::shared_ptr<const void> rows = {});
    const QList<SidebarEntry> &entries() const { return m_entries; }
    const SidebarEntry *entry(int row) const;

private:
    QList<SidebarEntry> m_entries;
    std::shared_ptr<const void> m_rows;
};

// Paints the entries: headings, conversation rows with their flags, project rows.
class SidebarListDelegate final : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit SidebarListDelegate(QObject *parent = nullptr);
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    // The rectangle of a project row's options button inside its row.
    static QRect optionsRect(const QRect &row);

private:
    struct Heights
    {
        int section, sectionHeading, session, metadata, project, hint, empty;
    };
    const Heights &heights() const;
    mutable std::optional<Heights> m_heights;
    mutable QString m_heightsLanguage;
};

// The scrolling list area of the sidebar.
class SidebarListView final : public QListView
{
    Q_OBJECT
public:
    explicit SidebarListView(QWidget *parent = nullptr);
    SidebarListModel *listModel() const { return m_model; }

    static inline const char *dragMime = "application/x-virurevor-conversation";

signals:
    void entryClicked(int row);
    // A conversation row was dropped on another: custom order.
    void conversationDropped(const QString &moving, const QString &before);
    void optionsClicked(int row, QPoint globalPosition);
    void entryMenuRequested(int row, QPoint globalPosition);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    const SidebarEntry *draggableAt(const QPoint &point) const;
    SidebarListModel *m_model;
    std::optional<QPoint> m_pressAt;
};
