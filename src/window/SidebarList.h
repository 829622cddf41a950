#pragma once

#include "window/core/SidebarEntries.h"
#include "library/MemberMarks.h"

#include <QAbstractListModel>
#include <QAccessible>
#include <QListView>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <memory>
#include <optional>

class ConversationLibrary;
class QMimeData;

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
    // The rectangle of a parent conversation's member capsule inside its
    // row; empty for a row that is no parent.
    static QRect membersRect(const SidebarEntry &entry, const QRect &row);
    // Where a conversation row's title stands: a member's behind its arrow.
    static QRect titleRect(const SidebarEntry &entry, const QRect &row);

private:
    struct Heights
    {
        int section, sectionHeading, session, metadata, project, hint, empty;
    };
    const Heights &heights() const;
    mutable std::optional<Heights> m_heights;
};

// The scrolling list area of the sidebar. Its rows take keyboard focus:
// the arrow keys walk the rows that act (headings and empty texts are
// passed over), Return or Space acts on the row, the menu key opens its
// menu. A project row shows its chevron and options as on hover while it
// has focus; Tab or the right arrow moves on to its options button.
class SidebarListView final : public QListView, public QAccessible::ActivationObserver
{
    Q_OBJECT
public:
    explicit SidebarListView(QWidget *parent = nullptr);
    ~SidebarListView() override;
    // A screen reader started or stopped: it needs the options in sight.
    void accessibilityActiveChanged(bool active) override;
    SidebarListModel *listModel() const { return m_model; }
    // The options button ("projectOptions-<project>") of the project row
    // that shows its actions, hidden while none does.
    QToolButton *optionsButton() const { return m_options; }
    std::optional<int> optionsRow() const { return m_optionsRow; }
    // The members of a parent conversation show or hide through `expansion`:
    // its capsule, painted on every parent row, is pressed by the pointer,
    // and is a real control ("members-<conversation>") on the parent row in
    // reach (hovered, or focused by the keyboard or a screen reader), which
    // the right arrow or Tab moves to, Return or Space presses and a screen
    // reader reads with its state.
    // The library whose sub-task members the rows show and toggle.
    void setLibrary(ConversationLibrary &library);
    MemberMarks *membersButton() const { return m_members; }
    std::optional<int> membersRow() const { return m_membersRow; }
    // Whether a project row shows its chevron and options: hovered, or one
    // of its two controls has keyboard focus.
    bool showsActions(int row) const;
    // Whether the row acts on Return and takes the arrow keys' focus.
    bool isInteractive(int row) const;
    // Whether the focused row is shown as focused: after the keyboard moved
    // there, not after a click.
    bool keyboardFocus() const { return m_keyboardFocus && (hasFocus() || viewport()->hasFocus()); }

    static inline const char *dragMime = "application/x-virurevor-conversation";
    // While a conversation is dragged over a row that takes it: that row's
    // conversation, in front of which the dragged one will land.
    std::optional<QString> dropTarget() const { return m_dropTarget; }
    // The insertion line drawn for it over the row's top edge, in viewport
    // coordinates; none while no row takes the drag.
    std::optional<QRectF> insertionLine() const;
    // Whether a conversation of the list is being dragged now: the drag runs
    // a loop of its own inside the list's handling of the pointer, so
    // whoever would remove the list meanwhile waits for `dragEnded`.
    bool dragging() const { return m_dragging; }

signals:
    void entryClicked(int row);
    // A conversation row was dropped on another: custom order.
    void conversationDropped(const QString &moving, const QString &before);
    void optionsClicked(int row, QPoint globalPosition);
    void entryMenuRequested(int row, QPoint globalPosition);
    // The drag that `dragging` told of has ended (the list is still there).
    void dragEnded();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool focusNextPrevChild(bool next) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
    void scrollContentsBy(int dx, int dy) override;
    void resizeEvent(QResizeEvent *event) override;
    void updateGeometries() override;
    bool viewportEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    friend class SidebarOptionsButton;
    const SidebarEntry *draggableAt(const QPoint &point) const;
    // The row under `point` that takes the dragged conversation, or null
    // (no row, a row not in the custom order, the dragged row itself, or a
    // row of another block, where the dragged row would not land).
    const SidebarEntry *dropTargetAt(const QPoint &point, const QMimeData *data) const;
    void setDropTarget(std::optional<QString> id);
    // Moves the current row to the next row that acts, `direction` rows
    // at a time (-1 up, +1 down); stays at the ends.
    void step(int direction);
    void activate(int row);
    void openOptions();
    // Puts the options button on the project row that shows its actions.
    void placeOptions();
    // Puts the member capsule on the parent row in reach, or hides it.
    void placeMembers();
    // The capsule's keys: it acts, and the list's keys move away from it.
    bool membersKey(QKeyEvent *key);
    // Shows or hides the members of the row's conversation.
    void toggleMembers(int row);
    // Hands focus on past the list (Tab from its options button).
    void focusPastTheList(bool next);
    SidebarListModel *m_model;
    std::optional<QPoint> m_pressAt;
    QToolButton *m_options = nullptr; // made once the view is set up
    std::optional<int> m_optionsRow;
    MemberMarks *m_members = nullptr; // made with the library whose members it toggles
    std::optional<int> m_membersRow;
    // A press on a painted capsule: its release there toggles, no drag starts.
    std::optional<int> m_membersPress;
    std::optional<int> m_hoveredRow;
    // Kept across a rebuild of the entries: the focused row, and whether its
    // options button had focus.
    QString m_currentIdentity;
    int m_currentRow = -1;
    bool m_restoring = false;
    bool m_optionsHadFocus = false;
    QString m_membersIdentity;
    bool m_membersHadFocus = false;
    bool m_keyboardFocus = false;
    bool m_screenReader = false;
    std::optional<QString> m_dropTarget;
    bool m_dragging = false;
};
