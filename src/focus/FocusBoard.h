#pragma once

#include "focus/FocusWidgets.h"
#include "ui-kit/Look.h"

#include <QHash>
#include <QSet>

class ErrorLine;
class FocusCard;
class BuiltOnSight;
class FocusHeader;
class FocusOpener;
class FocusWarnings;
class QHBoxLayout;
class QVariantAnimation;
class QScrollArea;
class QVBoxLayout;

// A column of the board or the drawer: it takes dropped item ids and tells
// its board, which decides.
class FocusDropColumn final : public KitWidget
{
    Q_OBJECT
public:
    FocusDropColumn(QString id, bool takesDrops, QWidget *parent = nullptr);
    const QString &id() const { return m_id; }
    void setHighlighted(bool highlighted);
    void setDimmed(bool dimmed);
    std::function<void(bool entered)> hover;
    std::function<bool(const std::optional<QString> &text)> dropped;

protected:
    void paintEvent(QPaintEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    QString m_id;
    bool m_highlighted = false;
    bool m_dimmed = false;
};

// The inbox as a board of columns, drawn from the description of the inbox
// (FocusBoardDescription) and its rules: columns that share the width with
// cards filed by dragging them onto "放着" or the drawer "最近" beneath, or
// columns of their natural width that scroll sideways and follow a card
// that moved.
class FocusBoard final : public KitWidget
{
    Q_OBJECT
public:
    FocusBoard(FocusEnvironment environment, QWidget *parent = nullptr);
    void setSearch(const QString &search);
    const std::optional<QString> &target() const { return m_target; }
    FocusCard *card(const QString &itemId) const { return m_cards.value(itemId); }
    // The column the sideways row last scrolled to, for tests.
    const std::optional<QString> &scrolledTo() const { return m_scrolledTo; }
    // Whether the sideways row is still swinging over to that column.
    bool following() const;

signals:
    // The sideways row set off towards a moved card's column: `animated`
    // false under reduced motion, where it is already there.
    void followStarted(bool animated);

protected:
    void refresh() override;

private:
    void rebuild();
    // Brings the cards up to date without rebuilding the columns, when the
    // reply changed only cards; false otherwise.
    bool updateInPlace(const std::optional<FocusBoardDescription> &board);
    // What the containers show, to tell whether a reply changed only cards.
    QStringList shapeOf(const FocusBoardDescription &board, const FocusInbox &focus) const;
    QWidget *columnView(const FocusColumn &column, const FocusInboxIndex &index, bool fills);
    // The item's card and its folded items. Past the first cards of a
    // column (`built` counts them) a card waits in a slot until it scrolls
    // into view.
    void addCards(QVBoxLayout *into, QWidget *parent, const FocusInboxItem &item, const FocusColumn &column,
                  const FocusInboxIndex &index, int &built);
    // Builds the card waiting in `slot` from the inbox as it is now.
    void buildSlot(BuiltOnSight *slot, const QString &itemId, bool showsStatus);
    FocusCard *boardCard(const FocusInboxItem &item, bool showsStatus, const FocusInboxIndex &index,
                         QWidget *parent);
    QWidget *drawerBar(const FocusInboxIndex &index, const QList<FocusColumn> &segments);
    void setTarget(std::optional<QString> target);
    // Scrolls the sideways row so `column` stands in the middle: on a spring,
    // or at once under reduced motion.
    void follow(FocusDropColumn *column);
    bool file(const std::optional<FocusInboxItem> &item, FocusDrop drop);

    FocusEnvironment m_env;
    QString m_search;
    std::optional<QString> m_target;
    std::optional<QString> m_scrolledTo;
    QSet<QString> m_unfolded;
    FocusOpener *m_opener;
    QVBoxLayout *m_layout;
    FocusHeader *m_header;
    ErrorLine *m_errorLine;
    FocusWarnings *m_warnings;
    QWidget *m_body = nullptr;
    QHash<QString, FocusCard *> m_cards;
    QHash<QString, FocusCard *> m_used;
    QHash<QString, FocusDropColumn *> m_columns;
    QHash<QString, QString> m_columnOf;
    QScrollArea *m_sidewaysScroll = nullptr;
    QVariantAnimation *m_follow = nullptr;
    QStringList m_shape;
};
