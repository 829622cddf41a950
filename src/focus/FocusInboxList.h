#pragma once

#include "focus/FocusWidgets.h"
#include "ui-kit/Look.h"

#include <QHash>
#include <QSet>

class ErrorLine;
class FocusCard;
class FocusHeader;
class FocusOpener;
class FocusWarnings;
class QLabel;
class QVBoxLayout;

// The inbox as a filtered list: header, filter chips, error line, one
// section per column, the drawer of settled items, warnings and the empty
// line, drawn from the description of the inbox (FocusBoardDescription). It
// reads the inbox state and redraws when it changes; cards are kept by item
// id across redraws.
class FocusInboxList final : public KitWidget
{
    Q_OBJECT
public:
    FocusInboxList(FocusEnvironment environment, QWidget *parent = nullptr);
    void setSearch(const QString &search);
    const QString &filter() const { return m_filter; }
    FocusCard *card(const QString &itemId) const { return m_cards.value(itemId); }

protected:
    void refresh() override;

private:
    void rebuild();
    void clearParts();
    void addSection(const FocusColumn &column, const FocusInboxIndex &index, bool picked);
    void addFolded(const FocusInboxItem &item, const FocusColumn &group, const FocusInboxIndex &index);
    void addCard(const FocusInboxItem &item, bool showsStatus, const FocusInboxIndex &index);
    FocusCard *makeCard(const FocusInboxItem &item, bool showsStatus, bool showsAccount);
    void addDrawer(const QList<FocusColumn> &groups, const FocusInboxIndex &index);
    QWidget *filterBar(const QList<FocusColumn> &columns, const FocusInbox::Inbox &inbox,
                       const QString &picked, bool everyColumn);

    FocusEnvironment m_env;
    QString m_search;
    QString m_filter = focuslist::all;
    QSet<QString> m_unfolded;
    FocusOpener *m_opener;
    QVBoxLayout *m_layout;
    FocusHeader *m_header;
    ErrorLine *m_errorLine;
    FocusWarnings *m_warnings;
    QHash<QString, FocusCard *> m_cards;
    QHash<QString, FocusCard *> m_used;
    QList<QWidget *> m_transient;
};
