/*
 * Builds the sidebar's scrolling list from three parts: a model that holds a flat list of
 * SidebarEntry rows, a delegate that measures and paints each kind of row, and a view that adds
 * pointer, keyboard, drag-and-drop and screen-reader behaviour. The model is replaced whole
 * through setEntries. Around that reset the view saves the current row, the focused controls and
 * the capsule's parent by identity, and finds them again afterwards. Two real widgets float over
 * the viewport: the project options button and one MemberMarks capsule. placeOptions, which also
 * calls placeMembers, moves them to a row chosen from focus, hover and screen-reader state. The
 * delegate's conversationRowLayout is used both for painting and for hit tests, so what is drawn
 * and what is clicked line up.
 */
#include "window/SidebarList.h"

#include "window/KeyboardChain.h"
#include "library/MemberMarks.h"
#include "library/SessionMarkViews.h"
#include "library/SidebarViewMenu.h"

#include "ui-kit/Look.h"
#include "text/Dates.h"
#include "text/Localization.h"
#include "ui-kit/Fonts.h"
#include "ui-kit/Look.h"
#include "ui-kit/Paint.h"
#include "ui-kit/PlainLabel.h"
#include "ui-kit/Symbols.h"
#include "ui-kit/Toasts.h"
#include "ui-kit/Typography.h"

#include <QAccessible>
#include <QApplication>
#include <QCursor>
#include <QDrag>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>

// Registers SidebarEntry with Qt's metatype system so that it can be carried inside a QVariant.
Q_DECLARE_METATYPE(SidebarEntry)

namespace {
// One access point to the shared look, used by every painter helper below.
const Look &look()
{
    return Look::shared();
}


// The height of one text line in the given font; the delegate caches these per text role in
// heights().
int lineHeight(const QFont &font)
{
    return QFontMetrics(font).height();
}

QFont sectionFont()
{
    return fonts::textRoleFont(TextRole::Kind::section);
}
QFont sessionFont()
{
    return fonts::textRoleFont(TextRole::Kind::session);
}
QFont metadataFont()
{
    return fonts::textRoleFont(TextRole::Kind::metadata);
}
QFont projectFont()
{
    return fonts::textRoleFont(TextRole::Kind::project);
}

// Draws a named symbol side by side logical pixels, centred in box. The pixmap is requested at the
// device's pixel ratio so it stays sharp on dense screens. For example, a 10 by 10 box at the
// origin with side 9 places the pixmap at (0.5, 0.5).
void drawSymbol(QPainter *painter, const QString &name, const QColor &color, const QRectF &box, int side)
{
    const QPixmap pixmap = Symbols::pixmap(name, color, side, painter->device()->devicePixelRatioF());
    const QPointF at(box.center().x() - side / 2.0, box.center().y() - side / 2.0);
    painter->drawPixmap(QRectF(at, QSizeF(side, side)), pixmap, pixmap.rect());
}

// The keyboard focus of a row: a ring in the accent colour inside its surface.
void drawFocusRing(QPainter *painter, const QRectF &surface)
{
    painter->save();
    painter->setBrush(Qt::NoBrush);
    // The ring keeps 60% of the accent's own alpha.
    QColor ring = look().color(&Ink::accent);
    ring.setAlphaF(ring.alphaF() * 0.6);
    painter->setPen(QPen(ring, 1.5));
    // The 0.75 inset is half the 1.5 pen width, so the stroke stays inside the surface; radius 8
    // matches the row fill it surrounds.
    painter->drawRoundedRect(surface.adjusted(0.75, 0.75, -0.75, -0.75), 8, 8);
    painter->restore();
}

// The waiting pill drawn in place: the kit's pill texts and tone.
QFont pillFont()
{
    // Pill text uses the metadata font at medium weight; pillWidth measures with this same font so
    // the text and its capsule agree.
    QFont font = metadataFont();
    font.setWeight(QFont::Medium);
    return font;
}

qreal pillWidth(const QString &kind)
{
    // The pill is as wide as its label plus 14 pixels of padding, 7 on each side.
    return QFontMetricsF(pillFont()).horizontalAdvance(WaitingPill::label(kind)) + 14;
}

void drawPill(QPainter *painter, const QString &kind, const QRectF &pill)
{
    // Background and foreground come as a pair from the warning tone. The radius of 9 is half the
    // 18-pixel height that conversationRowLayout gives the pill, so its ends are fully round.
    const auto [background, foreground] = look().ink().colors(Tone::warning);
    paint::fill(*painter, pill, 9, look().color(background));
    painter->setPen(look().color(foreground));
    painter->setFont(pillFont());
    painter->drawText(pill, Qt::AlignCenter, WaitingPill::label(kind));
}

// Where each item of a conversation row stands, for painting it and for
// the controls that sit on it: leading the member arrow and the running
// dot, then the title; trailing, right to left, the waiting pill or the
// time and the pin, the mark dot, and a parent's member capsule.
struct ConversationRowLayout
{
    // Besides painting, content is where the optional project line is drawn, under the first line.
    QRect content;   // the label: both lines, behind a member's indent
    int centerY = 0; // the middle of the first line
    int firstHeight = 0;
    // Each optional item is set only when the row shows it, and painting checks each one
    // separately.
    std::optional<QRectF> arrow;
    std::optional<QRectF> live;
    std::optional<QRectF> pill;
    QString time;
    // Meaningful only when time is non-empty; otherwise it stays a null rectangle.
    QRect timeRect;
    std::optional<QRectF> pin;
    std::optional<QRectF> markDot;
    // Kept as floating-point coordinates but rounded to whole pixels, because membersRect turns it
    // into the QRect that the real capsule widget is given.
    QRectF members; // empty for a row that is no parent
    // What is left of the first line between the leading and trailing items, never narrower than
    // zero.
    QRect title;
};

// Moves a left cursor x rightwards past each leading item, and a right cursor leftwards past each
// trailing item plus a gap. Example: a plain conversation row spanning 0 to 299, with a live dot,
// a 40-pixel time and nothing else. x starts at 10 and the content ends at 289. The dot takes 10
// to 16, so x becomes 22. The time takes 249 to 289, so right becomes 243. The title then spans
// from 22 with width 217.
ConversationRowLayout conversationRowLayout(const SidebarEntry &entry, const QRect &row)
{
    ConversationRowLayout layout;
    const bool underProject = entry.kind == SidebarEntry::Kind::projectSession;
    const bool member = entry.flags.member;
    layout.firstHeight = lineHeight(sessionFont());
    // The first line starts 7 pixels down: the 1-pixel gap left above the painted surface plus the
    // 6 pixels of padding that sizeHint also counts.
    const int top = row.top() + 7;
    layout.centerY = top + layout.firstHeight / 2;
    // Sessions under a project start 24 pixels in, other rows 10, so a project's sessions stand
    // indented under its folder.
    int x = row.left() + (underProject ? 24 : 10);
    // A member stands behind its turn-down arrow: under a project the arrow
    // is the row's first item, in the conversations list it shifts the
    // whole label, its second line too.
    if (member) {
        // Example: a member in the conversations list moves x from 10 to 20 for its arrow. Its
        // label then begins at 36: the arrow's 10 pixels plus a 6-pixel gap.
        x += underProject ? 8 : 10;
        layout.arrow = QRectF(x, layout.centerY - 5, 10, 10);
        x += 10 + 6;
    }
    // Set after the arrow but before the running dot, so the second line starts level with the dot
    // rather than with the title. It keeps 10 pixels free on the right and 7 at the bottom.
    layout.content = QRect(QPoint(x, top), QPoint(row.right() - 10, row.bottom() - 7));
    if (entry.flags.live) {
        layout.live = QRectF(x, layout.centerY - 3, 6, 6);
        x += 12;
    }
    qreal right = layout.content.right();
    // A waiting pill takes the place of both time and pin; a row shows either the pill or those
    // two, never all of them.
    if (entry.flags.waiting) {
        const qreal width = pillWidth(*entry.flags.waiting);
        layout.pill = QRectF(right - width, layout.centerY - 9, width, 18);
        right = layout.pill->left() - 6;
    } else {
        // Time texts are made for the rows on screen only.
        layout.time = entry.flags.timeText.isEmpty() ? shortTime(entry.flags.time) : entry.flags.timeText;
        if (!layout.time.isEmpty()) {
            const int w = QFontMetrics(metadataFont()).horizontalAdvance(layout.time);
            layout.timeRect = QRect(int(right) - w, top, w, layout.firstHeight);
            right -= w + 6;
        }
        if (entry.flags.showsPin) {
            // The pin box is 10 pixels wide and takes 16 in total with its gap; the symbol itself
            // is drawn at 9 within it.
            layout.pin = QRectF(right - 10, layout.centerY - 5, 10, 10);
            right -= 16;
        }
    }
    if (entry.flags.mark) {
        // The 7-pixel dot is centred on the first line and consumes 13 pixels: 7 for the dot and 6
        // for the gap.
        layout.markDot = QRectF(right - 7, layout.centerY - 3.5, 7, 7);
        right -= 13;
    }
    if (entry.members > 0) {
        // The size comes from MemberMarks itself, so the capsule drawn here and the real widget
        // later placed on the same rectangle have the same extent.
        const QSize size = MemberMarks::capsuleSize(entry.members);
        layout.members =
            QRectF(std::round(right - size.width()), std::round(layout.centerY - size.height() / 2.0),
                   size.width(), size.height());
        right = layout.members.left() - 6;
    }
    // Four more pixels are kept free before the nearest trailing item. The max with 0 keeps a
    // crowded row from handing elidedText a negative width.
    layout.title = QRect(x, top, std::max(int(right) - 4 - x, 0), layout.firstHeight);
    return layout;
}
} // namespace

// ---- model -----------------------------------------------------------------------

SidebarListModel::SidebarListModel(QObject *parent)
    : QAbstractListModel(parent)
{
}

// A flat list: only the invisible root has rows, and no row has children.
int SidebarListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_entries.size());
}

QVariant SidebarListModel::data(const QModelIndex &index, int role) const
{
    // An index whose row is past the end, for example one made before a reset, yields an empty
    // variant.
    if (!index.isValid() || index.row() >= m_entries.size())
        return {};
    const SidebarEntry &entry = m_entries[index.row()];
    switch (role) {
    case IdRole:
        // The view reads this role just before a reset, so it can find the same row again
        // afterwards.
        return entry.identity();
    case Qt::ToolTipRole:
        // The view shows this in a tooltip, which guesses rich text.
        if (entry.kind == SidebarEntry::Kind::conversation)
            return plainToolTipText(sidebar::rowTooltip(*entry.conversation));
        // A session under a project shows only its title; headers, sections and empty rows have no
        // tooltip.
        if (entry.kind == SidebarEntry::Kind::projectSession)
            return plainToolTipText(entry.conversation->title);
        if (entry.kind == SidebarEntry::Kind::project)
            return plainToolTipText(entry.group->location);
        return {};
    case Qt::AccessibleDescriptionRole:
        // What a screen reader says after the row's name: a project's
        // disclosure state, a conversation's running dot.
        if (entry.kind == SidebarEntry::Kind::project)
            return entry.open ? L("已展开") : L("已收起");
        if (entry.kind == SidebarEntry::Kind::conversation ||
            entry.kind == SidebarEntry::Kind::projectSession) {
            // A parent also says what its capsule does: show or hide its members.
            QStringList parts;
            if (entry.flags.live)
                parts.append(L("执行中"));
            if (entry.members > 0)
                parts.append(MemberMarks::accessibleLabel(entry.members, entry.membersShown));
            // Parts are joined with a middle dot. A row that is neither running nor a parent gets
            // an empty string.
            return parts.join(QStringLiteral(" · "));
        }
        return {};
    case Qt::AccessibleTextRole:
    // The accessible name and the display text are the same: the conversation's title, the
    // project's name, or the entry's own title for headers, sections and empty rows.
    case Qt::DisplayRole:
        switch (entry.kind) {
        case SidebarEntry::Kind::conversation:
        case SidebarEntry::Kind::projectSession:
            return entry.conversation->title;
        case SidebarEntry::Kind::project:
            return entry.group->name();
        default:
            return entry.title;
        }
    default:
        return {};
    }
}

// Swaps everything between beginResetModel and endResetModel, which emit the signals the view uses
// to save and then restore focus. rows is held beside the entries as an opaque shared owner and is
// not read here. Holding the pointer keeps whatever it owns alive until the next setEntries
// replaces it.
void SidebarListModel::setEntries(QList<SidebarEntry> entries, std::shared_ptr<const void> rows)
{
    beginResetModel();
    m_entries = std::move(entries);
    m_rows = std::move(rows);
    endResetModel();
}

// Returns a pointer into m_entries, valid only until the next setEntries. Out-of-range rows,
// negative ones included, give nullptr.
const SidebarEntry *SidebarListModel::entry(int row) const
{
    if (row < 0 || row >= m_entries.size())
        return nullptr;
    return &m_entries[row];
}

// ---- delegate --------------------------------------------------------------------

SidebarListDelegate::SidebarListDelegate(QObject *parent)
    : QStyledItemDelegate(parent)
{
    // The line heights follow the fonts, which follow the look and the
    // language; a long list asks for them once per row.
    connect(&Look::shared(), &Look::changed, this, [this] { m_heights.reset(); });
    // Clearing the cache is enough; the next call to heights() measures again with the new fonts.
    connect(&Translator::shared(), &Translator::languageChanged, this, [this] { m_heights.reset(); });
}

// The options area is 28 wide and 32 high, 10 pixels from the row's right edge and centred
// vertically. Example: a row from x 0 to 299 that is 40 tall gives (261, top + 4, 28, 32).
QRect SidebarListDelegate::optionsRect(const QRect &row)
{
    return QRect(row.right() - 28 - 10, row.top() + (row.height() - 32) / 2, 28, 32);
}

// An empty rectangle means "no capsule here". Mouse hit tests then contain no point, and
// placeMembers hides the widget.
QRect SidebarListDelegate::membersRect(const SidebarEntry &entry, const QRect &row)
{
    if ((entry.kind != SidebarEntry::Kind::conversation &&
         entry.kind != SidebarEntry::Kind::projectSession) ||
        entry.members <= 0)
        return {};
    return conversationRowLayout(entry, row).members.toRect();
}

// Only conversation and project-session rows have a title line; other kinds return an empty
// rectangle.
QRect SidebarListDelegate::titleRect(const SidebarEntry &entry, const QRect &row)
{
    if (entry.kind != SidebarEntry::Kind::conversation && entry.kind != SidebarEntry::Kind::projectSession)
        return {};
    return conversationRowLayout(entry, row).title;
}

// Measured on first use and kept until the look or the language changes. The seven heights are
// aggregate-initialised in declaration order, so their order here must follow the Heights struct.
const SidebarListDelegate::Heights &SidebarListDelegate::heights() const
{
    if (!m_heights) {
        m_heights = Heights{lineHeight(sectionFont()),
                            lineHeight(fonts::styledFont(11, FontWeight::medium)),
                            lineHeight(sessionFont()),
                            lineHeight(metadataFont()),
                            lineHeight(projectFont()),
                            lineHeight(fonts::styledFont(TextStyle::caption2)),
                            lineHeight(fonts::styledFont(TextStyle::caption))};
    }
    return *m_heights;
}

// The static_cast relies on this delegate serving only a SidebarListModel. Example: a conversation
// with a 17-pixel session line and a 15-pixel metadata line, showing its project line, is 6 + 17 +
// 6 + 2 = 31 pixels, plus 2 + 15, giving 48.
QSize SidebarListDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const auto *model = static_cast<const SidebarListModel *>(index.model());
    const SidebarEntry *entry = model->entry(index.row());
    const int width = option.rect.width();
    if (!entry)
        return {width, 0};
    const Heights &line = heights();
    switch (entry->kind) {
    case SidebarEntry::Kind::header:
        // topInset is space above the heading, and 4 pixels stay free below it; paint uses the
        // same two insets.
        return {width, int(entry->topInset) + line.section + 4};
    case SidebarEntry::Kind::section:
        // 10 pixels above a section title and 2 below, matching the insets paint uses.
        return {width, 10 + line.sectionHeading + 2};
    case SidebarEntry::Kind::conversation: {
        int height = 6 + line.session + 6 + 2;
        if (entry->showsProjectLine)
            height += 2 + line.metadata;
        return {width, height};
    }
    case SidebarEntry::Kind::projectSession:
        return {width, 6 + line.session + 6 + 2};
    case SidebarEntry::Kind::project: {
        int text = line.project;
        if (entry->hint)
            text += 2 + line.hint;
        // 8 pixels of padding above and below the text, a 32-pixel minimum, and the 2-pixel gap
        // between surfaces. Example: a 17-pixel name with no hint gives max(33, 32) + 2 = 35.
        return {width, std::max(text + 16, 32) + 2};
    }
    case SidebarEntry::Kind::empty:
        return {width, 18 + line.empty};
    }
    // An entry of any other kind takes no height.
    return {width, 0};
}

// Paints each kind of row inside a save and restore pair, so font, pen and brush changes never
// leak into the next row.
void SidebarListDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const auto *model = static_cast<const SidebarListModel *>(index.model());
    const SidebarEntry *entry = model->entry(index.row());
    if (!entry)
        return;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::TextAntialiasing);
    const QRect row = option.rect;
    const auto *view = qobject_cast<const SidebarListView *>(option.widget);
    // Focus counts only when the view is in keyboard mode, so a row made current by a click shows
    // no ring.
    const bool focused = (option.state & QStyle::State_HasFocus) && view && view->keyboardFocus();
    // Keyboard focus shows a row as the pointer does.
    const bool hovered = (option.state & QStyle::State_MouseOver) || focused;

    switch (entry->kind) {
    case SidebarEntry::Kind::header: {
        // The text band leaves topInset above and 4 pixels below, matching sizeHint.
        QRect text = row.adjusted(10, int(entry->topInset), -10, -4);
        painter->setFont(sectionFont());
        painter->setPen(ink(&Ink::muted));
        painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter, entry->title);
        if (entry->count) {
            // The count follows the title after a 6-pixel gap, in a lighter muted ink.
            const int advance = painter->fontMetrics().horizontalAdvance(entry->title) + 6;
            painter->setPen(ink(&Ink::muted, 0.7));
            painter->drawText(text.adjusted(advance, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                              QString::number(*entry->count));
        }
        break;
    }
    case SidebarEntry::Kind::section: {
        QRect text = row.adjusted(10, 10, -10, -2);
        int x = text.left();
        // The mark dot is 6 pixels wide, and the title moves 11 pixels right to clear it.
        if (entry->mark) {
            painter->setPen(Qt::NoPen);
            painter->setBrush(sessionmarkviews::color(*entry->mark));
            painter->drawEllipse(QRectF(x, text.center().y() - 3, 6, 6));
            x += 11;
        }
        painter->setFont(fonts::styledFont(11, FontWeight::medium));
        painter->setPen(ink(&Ink::muted, 0.85));
        painter->drawText(QRect(x, text.top(), text.right() - x, text.height()), Qt::AlignLeft | Qt::AlignVCenter,
                          entry->title);
        break;
    }
    case SidebarEntry::Kind::conversation:
    case SidebarEntry::Kind::projectSession: {
        // The 1-pixel inset at the top and bottom leaves a 2-pixel gap between the fills of
        // neighbouring rows.
        const QRectF surface = QRectF(row).adjusted(0, 1, 0, -1);
        // Selection takes precedence over hover; hover uses the same ink at 55%.
        if (entry->flags.selected)
            paint::fill(*painter, surface, 8, ink(&Ink::selected));
        else if (hovered)
            paint::fill(*painter, surface, 8, ink(&Ink::selected, 0.55));
        const ConversationRowLayout layout = conversationRowLayout(*entry, row);
        if (layout.arrow) {
            const bool underProject = entry->kind == SidebarEntry::Kind::projectSession;
            // Member arrows under a project are tinted muted; those in the conversations list use
            // faded text ink.
            drawSymbol(painter, QStringLiteral("arrow.turn.down.right"),
                       underProject ? ink(&Ink::muted, 0.7) : ink(&Ink::text, 0.5), *layout.arrow, 10);
        }
        if (layout.live) {
            painter->setPen(Qt::NoPen);
            painter->setBrush(look().color(look().ink().live()));
            painter->drawEllipse(*layout.live);
        }
        if (layout.pill)
            drawPill(painter, *entry->flags.waiting, *layout.pill);
        if (!layout.time.isEmpty()) {
            painter->setFont(metadataFont());
            painter->setPen(ink(&Ink::muted));
            painter->drawText(layout.timeRect, Qt::AlignRight | Qt::AlignVCenter, layout.time);
        }
        if (layout.pin)
            drawSymbol(painter, QStringLiteral("pin.fill"), ink(&Ink::muted), *layout.pin, 9);
        if (layout.markDot) {
            painter->setPen(Qt::NoPen);
            painter->setBrush(sessionmarkviews::color(*entry->flags.mark));
            painter->drawEllipse(*layout.markDot);
        }
        // The capsule, where the list's real one stands on this row, draws itself.
        if (!layout.members.isEmpty() && (!view || view->membersRow() != index.row()))
            MemberMarks::paintCapsule(*painter, layout.members, entry->members, entry->membersShown, false);
        // The ring is drawn before the title, so the text sits on top of it.
        if (focused)
            drawFocusRing(painter, surface);
        const QFont titleFont = sessionFont();
        painter->setFont(titleFont);
        // Unselected titles are drawn at 84% of the text ink, so the selected row stands out.
        painter->setPen(entry->flags.selected ? ink(&Ink::text) : ink(&Ink::text, 0.84));
        painter->drawText(layout.title, Qt::AlignLeft | Qt::AlignVCenter,
                          painter->fontMetrics().elidedText(entry->conversation->title, Qt::ElideRight,
                                                            layout.title.width()));
        if (entry->showsProjectLine) {
            painter->setFont(metadataFont());
            painter->setPen(ink(&Ink::muted));
            // The second line sits 2 pixels below the first. It spans the whole content width,
            // starting at content's left edge rather than the title's.
            const QRect second(layout.content.left(), layout.content.top() + layout.firstHeight + 2,
                               layout.content.width(), lineHeight(metadataFont()));
            painter->drawText(second, Qt::AlignLeft | Qt::AlignVCenter,
                              painter->fontMetrics().elidedText(entry->conversation->projectDisplayName(),
                                                                Qt::ElideRight, second.width()));
        }
        break;
    }
    case SidebarEntry::Kind::project: {
        const QRectF surface = QRectF(row).adjusted(0, 1, 0, -1);
        // Without a SidebarListView, the actions follow hover alone.
        const bool showsActions = view ? view->showsActions(index.row()) : hovered;
        if (hovered || showsActions)
            paint::fill(*painter, surface, 8, ink(&Ink::selected, 0.45));
        if (focused) // the disclosure control; its options button draws its own ring
            drawFocusRing(painter, surface.adjusted(0, 0, -(row.right() - optionsRect(row).left() + 2), 0));
        QRect content = row.adjusted(8, 8, -8, -8);
        drawSymbol(painter, entry->open ? QStringLiteral("folder.fill") : QStringLiteral("folder"), ink(&Ink::muted),
                   QRectF(content.left(), content.top(), 19, lineHeight(projectFont())), 14);
        const int textLeft = content.left() + 19 + 8;
        // With actions showing, the name stops 14 pixels before the options area, leaving room for
        // the chevron drawn there.
        const int textRight = showsActions ? optionsRect(row).left() - 14 : content.right();
        painter->setFont(projectFont());
        painter->setPen(ink(&Ink::text));
        const QRect name(textLeft, content.top(), textRight - textLeft, lineHeight(projectFont()));
        painter->drawText(name, Qt::AlignLeft | Qt::AlignVCenter,
                          painter->fontMetrics().elidedText(entry->group->name(), Qt::ElideRight, name.width()));
        if (entry->hint) {
            const QFont hintFont = fonts::styledFont(TextStyle::caption2);
            painter->setFont(hintFont);
            painter->setPen(ink(&Ink::muted));
            const QRect hint(textLeft, name.bottom() + 3, name.width(), lineHeight(hintFont));
            painter->drawText(hint, Qt::AlignLeft | Qt::AlignVCenter,
                              painter->fontMetrics().elidedText(*entry->hint, Qt::ElideMiddle, hint.width()));
        }
        if (showsActions) {
            const QRect options = optionsRect(row);
            // The chevron points down for an open project and right for a closed one.
            drawSymbol(painter, entry->open ? QStringLiteral("chevron.down") : QStringLiteral("chevron.right"),
                       ink(&Ink::muted), QRectF(options.left() - 14, options.center().y() - 5, 10, 10), 9);
            // The options button, where it stands on this row, draws its own symbol.
            if (!view || view->optionsRow() != index.row())
                drawSymbol(painter, QStringLiteral("ellipsis"), ink(&Ink::muted), QRectF(options), 14);
        }
        break;
    }
    case SidebarEntry::Kind::empty: {
        painter->setFont(fonts::styledFont(TextStyle::caption));
        painter->setPen(ink(&Ink::muted));
        // Empty-state text wraps within a 9-pixel inset on every side.
        painter->drawText(row.adjusted(9, 9, -9, -9), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap,
                          entry->title);
        break;
    }
    }
    painter->restore();
}

// ---- options button --------------------------------------------------------------

// The options of the project row that shows its actions: a real control, so
// that it takes keyboard focus, is found by its identifier and is read by a
// screen reader.
class SidebarOptionsButton final : public QToolButton
{
public:
    // A child of the viewport, so its geometry uses the same coordinates as visualRect. TabFocus
    // only, so a click does not take the focus. It stays hidden until placeOptions shows it.
    explicit SidebarOptionsButton(SidebarListView *list) : QToolButton(list->viewport()), m_list(list)
    {
        setFocusPolicy(Qt::TabFocus);
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover);
        hide();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Inset by 3 pixels vertically, so the hover fill and the ring are shorter than the
        // 32-pixel area.
        const QRectF box = QRectF(rect()).adjusted(1, 3, -1, -3);
        if (underMouse() || hasFocus())
            paint::fill(painter, box, 7, ink(&Ink::selected, 0.7));
        drawSymbol(&painter, QStringLiteral("ellipsis"), hasFocus() ? ink(&Ink::text) : ink(&Ink::muted),
                   QRectF(rect()), 14);
        if (hasFocus())
            drawFocusRing(&painter, box);
    }

    // Catches keys before QToolButton does, so the arrows, Tab and Escape move through the list
    // rather than along the window's focus chain.
    bool event(QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress) {
            auto *key = static_cast<QKeyEvent *>(event);
            switch (key->key()) {
            case Qt::Key_Return:
            case Qt::Key_Enter:
            case Qt::Key_Space:
                // With any modifier other than the keypad one, the key falls through to the
                // button's own handling at the end.
                if (key->modifiers() & ~Qt::KeypadModifier)
                    break;
                m_list->openOptions();
                return true;
            case Qt::Key_Backtab:
            case Qt::Key_Left:
            case Qt::Key_Escape:
                // BacktabFocusReason counts as keyboard focus in focusInEvent, so the row keeps
                // showing its ring and its actions.
                m_list->setFocus(Qt::BacktabFocusReason);
                return true;
            case Qt::Key_Tab:
                // Tab leaves the list altogether instead of returning to the rows.
                m_list->focusPastTheList(true);
                return true;
            case Qt::Key_Up:
            case Qt::Key_Down:
                m_list->setFocus(Qt::OtherFocusReason);
                // Focus goes back to the list first, so step moves the current row of a focused
                // list.
                m_list->step(key->key() == Qt::Key_Up ? -1 : 1);
                return true;
            default:
                break;
            }
        }
        if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
            // The base handler runs first, so hasFocus already reflects the change. Placement
            // waits one turn of the event loop so the focus has landed; the QPointer covers the
            // list being destroyed in between.
            const bool handled = QToolButton::event(event);
            if (event->type() == QEvent::FocusOut)
                QTimer::singleShot(0, m_list, [list = QPointer<SidebarListView>(m_list)] {
                    if (list)
                        list->placeOptions();
                });
            m_list->viewport()->update();
            return handled;
        }
        return QToolButton::event(event);
    }

private:
    SidebarListView *m_list;
};

// ---- view ------------------------------------------------------------------------

SidebarListView::SidebarListView(QWidget *parent)
    : QListView(parent)
    , m_model(new SidebarListModel(this))
{
    setObjectName(QStringLiteral("sidebarList"));
    // The model is a child of the view, so the view owns it.
    setModel(m_model);
    setItemDelegate(new SidebarListDelegate(this));
    setFrameShape(QFrame::NoFrame);
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover);
    // Rows carry their own selected flag; the view's current index marks only the keyboard
    // position.
    setSelectionMode(QAbstractItemView::NoSelection);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setUniformItemSizes(false);
    setContextMenuPolicy(Qt::CustomContextMenu);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setAttribute(Qt::WA_Hover);
    // Whether a screen reader is active decides which actions show. Later changes arrive through
    // accessibilityActiveChanged until the destructor removes the observer.
    m_screenReader = QAccessible::isActive();
    QAccessible::installActivationObserver(this);
    m_options = new SidebarOptionsButton(this);
    m_options->setAccessibleName(L("项目选项"));
    connect(m_options, &QToolButton::clicked, this, &SidebarListView::openOptions);
    // A rebuild of the entries keeps the focused row and its control.
    connect(m_model, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
        // Saved as an identity string because row numbers may shift in the rebuilt list.
        const QModelIndex current = currentIndex();
        m_currentIdentity = current.isValid() ? current.data(SidebarListModel::IdRole).toString() : QString();
        m_currentRow = current.isValid() ? current.row() : -1;
        m_optionsHadFocus = m_options->hasFocus();
        m_optionsRow.reset();
        m_hoveredRow.reset();
        // Read before the reset, while the old entries are still in place; after it, the same row
        // number may name a different entry.
        const SidebarEntry *membersEntry = m_membersRow ? m_model->entry(*m_membersRow) : nullptr;
        m_membersIdentity = membersEntry ? membersEntry->identity() : QString();
        m_membersHadFocus = m_members && m_members->hasFocus();
        m_membersRow.reset();
        m_membersPress.reset();
    });
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] {
        // std::exchange reads each saved value and clears it, so a later reset with no save starts
        // clean.
        const QString identity = std::exchange(m_currentIdentity, QString());
        const bool optionsHadFocus = std::exchange(m_optionsHadFocus, false);
        const int oldRow = std::exchange(m_currentRow, -1);
        // The options button keeps its place (and its focus) until the row is found again.
        m_restoring = true;
        if (!identity.isEmpty()) {
            bool found = false;
            for (int row = 0; row < m_model->rowCount() && !found; ++row) {
                const SidebarEntry *entry = m_model->entry(row);
                // An entry with an id is compared by that id, one without by identity().
                if (entry->id.isEmpty() ? entry->identity() == identity : entry->id == identity) {
                    setCurrentIndex(m_model->index(row));
                    found = true;
                }
            }
            // The focused row went away: the keyboard stays where it was,
            // on the row that now stands there (or the last one above).
            if (!found && keyboardFocus()) {
                // Example: the old row 12 in a list that now has 10 rows. The search starts at row
                // 9 and walks up past headings. If nothing above acts, step(1) takes the first row
                // that acts from the top, because the reset left no current index.
                int row = std::min(oldRow, m_model->rowCount() - 1);
                while (row >= 0 && !isInteractive(row))
                    --row;
                if (row < 0) {
                    step(1);
                } else {
                    setCurrentIndex(m_model->index(row));
                }
            }
        }
        m_restoring = false;
        const QModelIndex current = currentIndex();
        // The options button gets its row back only when the restored current row is a project.
        if (optionsHadFocus && current.isValid() && m_model->entry(current.row())->kind == SidebarEntry::Kind::project)
            m_optionsRow = current.row();
        // The pointer is still where it was: the row now under it is hovered
        // (a pressed capsule stays a control under the pointer).
        if (viewport()->underMouse()) {
            // The cursor's global position is mapped into the viewport, where indexAt works.
            const QModelIndex under = indexAt(viewport()->mapFromGlobal(QCursor::pos()));
            if (under.isValid())
                m_hoveredRow = under.row();
        }
        // The focused capsule stays on its parent's row, found by identity:
        // pressing it rebuilt the entries under it.
        const QString membersIdentity = std::exchange(m_membersIdentity, QString());
        const bool membersHadFocus = std::exchange(m_membersHadFocus, false);
        if (membersHadFocus)
            for (int row = 0; row < m_model->rowCount(); ++row)
                if (m_model->entry(row)->identity() == membersIdentity && m_model->entry(row)->members > 0) {
                    m_membersRow = row;
                    break;
                }
        // Runs after m_restoring is cleared, so both floating controls are placed from the
        // restored rows.
        placeOptions();
        // Focus is handed back only if the button did not keep it through the reset.
        if (optionsHadFocus && m_optionsRow && !m_options->hasFocus())
            m_options->setFocus(Qt::OtherFocusReason);
        if (membersHadFocus) {
            if (m_membersRow && m_members->isVisible())
                m_members->setFocus(Qt::OtherFocusReason);
            else if (!hasFocus()) // its parent went: the keyboard stays in the list
                setFocus(Qt::OtherFocusReason);
        }
    });
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    // Drag and drop is handled by the overridden drag events below. The list starts drags itself
    // in mouseMoveEvent.
    setDropIndicatorShown(false); // the list draws its own insertion line
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    // 10 pixels of margin on each side and 18 at the bottom around the rows.
    setViewportMargins(10, 0, 10, 18);
    setSpacing(0);
    connect(this, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        const QModelIndex index = indexAt(at);
        // Only a row opens a menu, anchored at the click in global coordinates; empty space does
        // not.
        if (index.isValid())
            emit entryMenuRequested(index.row(), viewport()->mapToGlobal(at));
    });
}

// Only conversation rows flagged draggable can be dragged or dropped onto; project sessions,
// headings and others give nullptr.
const SidebarEntry *SidebarListView::draggableAt(const QPoint &point) const
{
    const QModelIndex index = indexAt(point);
    const SidebarEntry *entry = index.isValid() ? m_model->entry(index.row()) : nullptr;
    if (!entry || entry->kind != SidebarEntry::Kind::conversation || !entry->flags.draggable)
        return nullptr;
    return entry;
}

void SidebarListView::mousePressEvent(QMouseEvent *event)
{
    // A press leaves keyboard mode, so the focus ring and keyboard-only actions go away.
    m_keyboardFocus = false;
    QListView::mousePressEvent(event);
    m_pressAt.reset();
    m_membersPress.reset();
    if (event->button() != Qt::LeftButton)
        return;
    // A press on a parent's capsule toggles on its release; it drags nothing.
    const QModelIndex index = indexAt(event->position().toPoint());
    const SidebarEntry *entry = index.isValid() ? m_model->entry(index.row()) : nullptr;
    if (entry &&
        SidebarListDelegate::membersRect(*entry, visualRect(index)).contains(event->position().toPoint())) {
        // Remembered so the release can check that it happened on the same capsule; no drag start
        // point is saved.
        m_membersPress = index.row();
        return;
    }
    // Drag start point, checked against startDragDistance in mouseMoveEvent.
    m_pressAt = event->position().toPoint();
}

void SidebarListView::mouseMoveEvent(QMouseEvent *event)
{
    // Hover is also tracked here, because buttons pressed with mouse tracking still send moves,
    // and the floating buttons follow.
    QListView::mouseMoveEvent(event);
    const QModelIndex hovered = indexAt(event->position().toPoint());
    const std::optional<int> row = hovered.isValid() ? std::optional<int>(hovered.row()) : std::nullopt;
    if (row != m_hoveredRow) {
        m_hoveredRow = row;
        placeOptions();
    }
    if (!m_pressAt || !(event->buttons() & Qt::LeftButton))
        return;
    // Distance is measured as Manhattan length, so a small wobble while clicking starts no drag.
    if ((event->position().toPoint() - *m_pressAt).manhattanLength() < QApplication::startDragDistance())
        return;
    const SidebarEntry *entry = draggableAt(*m_pressAt);
    // Cleared before the drag, so one press starts at most one drag.
    m_pressAt.reset();
    if (!entry)
        return;
    // The identifier also travels as plain text; drops are taken only in
    // the list's own format, so text from elsewhere never becomes a position.
    auto *mime = new QMimeData;
    // The list's own format carries the id as UTF-8 bytes; dropTargetAt reads it back in the same
    // encoding.
    mime->setData(QString::fromLatin1(dragMime), entry->conversation->id.toUtf8());
    mime->setText(entry->conversation->id);
    auto *drag = new QDrag(this);
    drag->setMimeData(mime);
    // The drag runs a loop of its own (Qt has no other form of it), in which
    // a sync may rebuild the entries, the dragged one among them: the drop
    // finds its rows again by identifier, and nothing read before the drag
    // (`entry` points into the old entries) is used after it.
    const QPointer<SidebarListView> self(this);
    // The QPointer check after exec catches the view being destroyed during the drag's own loop.
    // Only then are the flag and the insertion line reset and dragEnded emitted.
    m_dragging = true;
    drag->exec(Qt::MoveAction);
    if (!self)
        return;
    m_dragging = false;
    setDropTarget(std::nullopt);
    emit dragEnded();
}

// Checks in order: the list's own format, a draggable conversation under the point,
// customorderdrag::accepts for this pair, and finally the same block. If the moving id is no
// longer among the conversation rows, the drop is refused.
const SidebarEntry *SidebarListView::dropTargetAt(const QPoint &point, const QMimeData *data) const
{
    if (!data || !data->hasFormat(QString::fromLatin1(dragMime)))
        return nullptr;
    const SidebarEntry *target = draggableAt(point);
    if (!target)
        return nullptr;
    const QString moving = QString::fromUtf8(data->data(QString::fromLatin1(dragMime)));
    if (!customorderdrag::accepts(true, target->conversation->id, moving))
        return nullptr;
    // A row keeps its block (pinned, or its date, status or mark): dropped
    // in front of a row of another block it would stay in its own, so such
    // a drop is refused rather than moving it somewhere the user did not see.
    for (const SidebarEntry &entry : m_model->entries())
        if (entry.kind == SidebarEntry::Kind::conversation && entry.conversation->id == moving)
            return entry.block == target->block ? target : nullptr;
    return nullptr;
}

// Repaints only when the target changes, not on every drag move.
void SidebarListView::setDropTarget(std::optional<QString> id)
{
    if (id == m_dropTarget)
        return;
    m_dropTarget = std::move(id);
    viewport()->update();
}

// Searches the current entries for the target's row and returns a 2-pixel band, inset 10 on each
// side and centred on the row's top edge. A row without a valid visual rectangle gives no line.
std::optional<QRectF> SidebarListView::insertionLine() const
{
    if (!m_dropTarget)
        return std::nullopt;
    // Found by identity: the entries may have been rebuilt under the drag.
    const QList<SidebarEntry> &entries = m_model->entries();
    for (int row = 0; row < entries.size(); ++row) {
        const SidebarEntry &entry = entries[row];
        if (entry.kind != SidebarEntry::Kind::conversation || entry.conversation->id != *m_dropTarget)
            continue;
        const QRect rect = visualRect(m_model->index(row));
        if (!rect.isValid())
            return std::nullopt;
        // A capsule over the top edge: the dragged conversation goes in front of this row.
        return QRectF(rect.left() + 10, rect.top() - 1, rect.width() - 20, 2);
    }
    return std::nullopt;
}

void SidebarListView::dragEnterEvent(QDragEnterEvent *event)
{
    // Only drags in the list's format are taken, so the list never accepts dropped text.
    if (event->mimeData()->hasFormat(QString::fromLatin1(dragMime)))
        event->acceptProposedAction();
    else
        event->ignore();
}

void SidebarListView::dragMoveEvent(QDragMoveEvent *event)
{
    // This override does not call the base dragMoveEvent, so auto-scroll is started here once the
    // pointer comes within autoScrollMargin of the top or bottom edge.
    const QPoint at = event->position().toPoint();
    if (hasAutoScroll()) {
        const QRect inner = viewport()->rect().adjusted(0, autoScrollMargin(), 0, -autoScrollMargin());
        if (!inner.contains(at))
            startAutoScroll();
    }
    // A row that does not take the drag (itself, a member, a heading) is
    // refused: no line, and the pointer shows that nothing would happen.
    const SidebarEntry *target = dropTargetAt(at, event->mimeData());
    if (!target) {
        setDropTarget(std::nullopt);
        event->ignore();
        return;
    }
    setDropTarget(target->conversation->id);
    event->acceptProposedAction();
}

void SidebarListView::dragLeaveEvent(QDragLeaveEvent *event)
{
    stopAutoScroll();
    setDropTarget(std::nullopt);
    event->accept();
}

void SidebarListView::dropEvent(QDropEvent *event)
{
    // The target is looked up again at the drop point, because the entries may have changed since
    // the last move.
    stopAutoScroll();
    setDropTarget(std::nullopt);
    const SidebarEntry *target = dropTargetAt(event->position().toPoint(), event->mimeData());
    // A row dropped onto itself, or onto a row that takes no drops, is
    // refused: nothing moves.
    if (!target) {
        event->ignore();
        return;
    }
    // Emits the moving id and the id it should stand in front of; reordering is left to the
    // receiver.
    const QString moving = QString::fromUtf8(event->mimeData()->data(QString::fromLatin1(dragMime)));
    const QString before = target->conversation->id;
    event->acceptProposedAction();
    emit conversationDropped(moving, before);
}

void SidebarListView::paintEvent(QPaintEvent *event)
{
    // The rows are painted first, then the line over them. A radius of half the height gives it
    // round ends.
    QListView::paintEvent(event);
    if (const auto line = insertionLine()) {
        QPainter painter(viewport());
        painter.setRenderHint(QPainter::Antialiasing);
        paint::fill(painter, *line, line->height() / 2, ink(&Ink::text, 0.45));
    }
}

void SidebarListView::mouseReleaseEvent(QMouseEvent *event)
{
    m_pressAt.reset();
    // Taken before the base handler runs and cleared for every button, so a stale capsule press
    // never carries over to the next release.
    const std::optional<int> membersPress = std::exchange(m_membersPress, std::nullopt);
    QListView::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton)
        return;
    const QModelIndex index = indexAt(event->position().toPoint());
    if (!index.isValid())
        return;
    const SidebarEntry *entry = m_model->entry(index.row());
    // Pressed on a capsule: let go on it, its members show or hide; let go
    // anywhere else, nothing happens.
    if (membersPress) {
        if (entry && *membersPress == index.row() &&
            SidebarListDelegate::membersRect(*entry, visualRect(index)).contains(event->position().toPoint()))
            toggleMembers(index.row());
        return;
    }
    // A release inside a project row's options area emits optionsClicked at the pointer instead of
    // entryClicked.
    if (entry && entry->kind == SidebarEntry::Kind::project &&
        SidebarListDelegate::optionsRect(visualRect(index)).contains(event->position().toPoint())) {
        emit optionsClicked(index.row(), viewport()->mapToGlobal(event->position().toPoint()));
        return;
    }
    // Every other row kind, headings included, emits entryClicked here; the keyboard path through
    // activate only passes rows that act.
    emit entryClicked(index.row());
}

void SidebarListView::leaveEvent(QEvent *event)
{
    QListView::leaveEvent(event);
    // A repaint drops the hover fill the pointer left behind.
    viewport()->update();
}

SidebarListView::~SidebarListView()
{
    QAccessible::removeActivationObserver(this);
}

// With a screen reader, showsActions is true for every project row, so placement and painting must
// be redone.
void SidebarListView::accessibilityActiveChanged(bool active)
{
    if (m_screenReader == active)
        return;
    m_screenReader = active;
    placeOptions();
    viewport()->update();
}

// Headers, sections and empty rows are not interactive: step skips them and activate ignores them.
bool SidebarListView::isInteractive(int row) const
{
    const SidebarEntry *entry = m_model->entry(row);
    return entry &&
           (entry->kind == SidebarEntry::Kind::conversation ||
            entry->kind == SidebarEntry::Kind::projectSession || entry->kind == SidebarEntry::Kind::project);
}

// A project row shows its actions when it is hovered, when a screen reader is active, when it is
// the keyboard's current row, or when its options button has focus.
bool SidebarListView::showsActions(int row) const
{
    const SidebarEntry *entry = m_model->entry(row);
    if (!entry || entry->kind != SidebarEntry::Kind::project)
        return false;
    // A screen reader finds the options without hover or keyboard focus.
    if (m_hoveredRow == row || m_screenReader)
        return true;
    const bool rowFocused = keyboardFocus() && currentIndex().row() == row;
    return rowFocused || (m_options && m_options->hasFocus() && m_optionsRow == row);
}

// Choice of row, in priority order: the row whose options button holds the focus, then the hovered
// row, then the current row in keyboard mode, with a screen reader, or while the button is
// focused. Example: hovering project row 3 while the keyboard sits on project row 5 puts the
// button on row 3.
void SidebarListView::placeOptions()
{
    if (!m_options || m_restoring)
        return;
    placeMembers();
    std::optional<int> row;
    if (m_options->hasFocus() && m_optionsRow && showsActions(*m_optionsRow))
        row = m_optionsRow;
    else if (m_hoveredRow && showsActions(*m_hoveredRow))
        row = m_hoveredRow;
    else if (currentIndex().isValid() && showsActions(currentIndex().row()) &&
             (keyboardFocus() || m_screenReader || m_options->hasFocus()))
        row = currentIndex().row();
    const std::optional<int> before = m_optionsRow;
    m_optionsRow = row;
    if (!row) {
        m_options->hide();
    } else {
        const SidebarEntry *entry = m_model->entry(*row);
        // The object name carries the project's id, so the button can be found by identifier for
        // each project.
        m_options->setObjectName(QStringLiteral("projectOptions-") + entry->group->id);
        m_options->setAccessibleDescription(entry->group->name());
        // Geometry comes from optionsRect of the row's visual rectangle, the same area paint
        // leaves free.
        m_options->setGeometry(SidebarListDelegate::optionsRect(visualRect(m_model->index(*row))));
        m_options->show();
    }
    if (before != m_optionsRow)
        viewport()->update();
}

// Moves to the next interactive row in the given direction, skipping the rest. With no current
// row, the start is just outside the list (-1 or count), so the first move lands on the first or
// last row that acts. Example: rows header 0, conversation 1, section 2, conversation 3. From 1,
// step(1) lands on 3; another step(1) finds nothing and stays on 3.
void SidebarListView::step(int direction)
{
    const int count = m_model->rowCount();
    int row = currentIndex().isValid() ? currentIndex().row() : (direction > 0 ? -1 : count);
    for (int next = row + direction; next >= 0 && next < count; next += direction)
        if (isInteractive(next)) {
            row = next;
            break;
        }
    // Reached only when there was no current row and no row acts in that direction.
    if (row < 0 || row >= count)
        return;
    const QModelIndex index = m_model->index(row);
    setCurrentIndex(index);
    scrollTo(index);
}

void SidebarListView::activate(int row)
{
    if (isInteractive(row))
        emit entryClicked(row);
}

void SidebarListView::openOptions()
{
    if (!m_optionsRow)
        return;
    // The menu is anchored below the button's bottom-left corner, in global coordinates.
    emit optionsClicked(*m_optionsRow, m_options->mapToGlobal(QPoint(0, m_options->height())));
}

// The window's own keyboard chain is asked first. Otherwise the Qt focus chain is walked, skipping
// the list's own children, hidden or disabled widgets, and widgets that take no Tab. The guard
// bounds the walk at 1000 steps. If nothing qualifies, focus stays on the list.
void SidebarListView::focusPastTheList(bool next)
{
    // Inside the window, its own reading order decides (the list is one stop).
    if (keyboardchain::step(this, next))
        return;
    // The first widget along the chain that is neither the list nor inside it.
    QWidget *widget = this;
    for (int guard = 0; guard < 1000; ++guard) {
        widget = next ? widget->nextInFocusChain() : widget->previousInFocusChain();
        if (!widget || widget == this)
            break;
        if (isAncestorOf(widget) || !widget->isVisible() || !widget->isEnabled() ||
            !(widget->focusPolicy() & Qt::TabFocus))
            continue;
        widget->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        return;
    }
    setFocus(Qt::TabFocusReason);
}

void SidebarListView::keyPressEvent(QKeyEvent *event)
{
    // Any key switches to keyboard mode, so the ring and the row's actions appear before the key
    // is handled.
    if (!m_keyboardFocus) {
        m_keyboardFocus = true;
        placeOptions();
        viewport()->update();
    }
    const QModelIndex current = currentIndex();
    // Plain means no modifier other than the keypad one.
    const bool plain = !(event->modifiers() & ~Qt::KeypadModifier);
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
        if (plain) {
            step(event->key() == Qt::Key_Up ? -1 : 1);
            return;
        }
        break;
    case Qt::Key_Home:
    case Qt::Key_End:
        if (plain) {
            // Home clears the current row and steps forward from the top; End steps back from the
            // bottom.
            setCurrentIndex(QModelIndex());
            step(event->key() == Qt::Key_Home ? 1 : -1);
            return;
        }
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        if (plain && current.isValid()) {
            activate(current.row());
            return;
        }
        break;
    case Qt::Key_Right:
        // Right moves into the control on the current row: the options button first, otherwise the
        // capsule.
        if (plain && m_optionsRow && current.isValid() && *m_optionsRow == current.row()) {
            m_options->setFocus(Qt::TabFocusReason);
            return;
        }
        if (plain && m_membersRow && current.isValid() && *m_membersRow == current.row()) {
            m_members->setFocus(Qt::TabFocusReason);
            return;
        }
        break;
    case Qt::Key_Menu:
    case Qt::Key_F10:
        // The Menu key on its own, or exactly Shift+F10, opens the row's menu at the row's
        // bottom-left corner.
        if ((event->key() == Qt::Key_Menu || event->modifiers() == Qt::ShiftModifier) && current.isValid()) {
            emit entryMenuRequested(current.row(), viewport()->mapToGlobal(visualRect(current).bottomLeft()));
            return;
        }
        break;
    default:
        break;
    }
    // Every other key, and modified forms of the keys above, go to QListView's default handling.
    QListView::keyPressEvent(event);
}

bool SidebarListView::focusNextPrevChild(bool next)
{
    // Tab from a project row goes on to its options button first.
    if (next && hasFocus() && m_optionsRow && currentIndex().row() == *m_optionsRow) {
        m_options->setFocus(Qt::TabFocusReason);
        return true;
    }
    // And from a parent conversation to its capsule.
    if (next && hasFocus() && m_membersRow && currentIndex().row() == *m_membersRow) {
        m_members->setFocus(Qt::TabFocusReason);
        return true;
    }
    return QListView::focusNextPrevChild(next);
}

void SidebarListView::focusInEvent(QFocusEvent *event)
{
    QListView::focusInEvent(event);
    // A click focuses the row it lands on; the keyboard arrives at a row
    // that acts, and shows where it is.
    const Qt::FocusReason reason = event->reason();
    // Other focus reasons, such as a popup closing, leave the keyboard mode as it was.
    if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason ||
        reason == Qt::ShortcutFocusReason || reason == Qt::OtherFocusReason) {
        m_keyboardFocus = true;
        // Arriving on a heading, or with no current row, moves to the next row that acts.
        if (!currentIndex().isValid() || !isInteractive(currentIndex().row()))
            step(1);
    } else if (reason == Qt::MouseFocusReason) {
        m_keyboardFocus = false;
    }
    placeOptions();
    viewport()->update();
}

void SidebarListView::focusOutEvent(QFocusEvent *event)
{
    QListView::focusOutEvent(event);
    // Focus may be on its way to the options button: decide once it landed.
    QTimer::singleShot(0, this, [self = QPointer<SidebarListView>(this)] {
        if (self)
            self->placeOptions();
    });
    viewport()->update();
}

void SidebarListView::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    // The floating controls follow the keyboard's current row.
    QListView::currentChanged(current, previous);
    placeOptions();
}

void SidebarListView::scrollContentsBy(int dx, int dy)
{
    // The buttons are children of the viewport and do not scroll with the rows, so they are placed
    // again after every scroll.
    QListView::scrollContentsBy(dx, dy);
    placeOptions();
}

void SidebarListView::resizeEvent(QResizeEvent *event)
{
    QListView::resizeEvent(event);
    // A new width changes visualRect and so the options and capsule areas.
    placeOptions();
}

void SidebarListView::updateGeometries()
{
    QListView::updateGeometries();
    // Called when the rows are laid out again, for example after a reset, so the controls follow
    // the new row positions.
    placeOptions();
}

void SidebarListView::setLibrary(ConversationLibrary &library)
{
    // The capsule is bound to a library, so a new library replaces the widget. The old one is
    // deleted, and its row reset so it cannot be restored.
    delete m_members;
    m_members = new MemberMarks(library, viewport());
    // Like the options: the keyboard reaches it from its row, a click leaves
    // the focus where it was.
    m_members->setFocusPolicy(Qt::TabFocus);
    m_members->setAttribute(Qt::WA_Hover);
    m_members->hide();
    // Its key and focus events come to eventFilter, which sends keys to membersKey.
    m_members->installEventFilter(this);
    m_membersRow.reset();
    placeMembers();
}

// Chooses the capsule's row in the same priority as the options button: the focused capsule's row,
// the hovered parent, then the current parent in keyboard mode or with a screen reader. Unlike the
// options, a screen reader does not put it on every row. Only conversation and project-session
// rows with members qualify.
void SidebarListView::placeMembers()
{
    if (!m_members || m_restoring)
        return;
    const auto parentRow = [this](std::optional<int> row) {
        const SidebarEntry *entry = row ? m_model->entry(*row) : nullptr;
        return entry && entry->members > 0 &&
               (entry->kind == SidebarEntry::Kind::conversation ||
                entry->kind == SidebarEntry::Kind::projectSession);
    };
    const std::optional<int> current =
        currentIndex().isValid() ? std::optional<int>(currentIndex().row()) : std::nullopt;
    std::optional<int> row;
    if (m_members->hasFocus() && parentRow(m_membersRow))
        row = m_membersRow;
    else if (parentRow(m_hoveredRow))
        row = m_hoveredRow;
    else if (parentRow(current) && (keyboardFocus() || m_screenReader))
        row = current;
    const std::optional<int> before = m_membersRow;
    m_membersRow = row;
    QRect place;
    if (row)
        place = SidebarListDelegate::membersRect(*m_model->entry(*row), visualRect(m_model->index(*row)));
    // Without a row or a capsule area, the widget hides. If it had the focus, the focus returns to
    // the list so the keyboard is not stranded.
    if (place.isEmpty()) {
        m_membersRow.reset();
        const bool hadFocus = m_members->hasFocus();
        m_members->hide();
        if (hadFocus)
            setFocus(Qt::OtherFocusReason);
    } else {
        const SidebarEntry *entry = m_model->entry(*row);
        // The single widget is pointed at this parent's id and member count before it is shown.
        m_members->retarget(entry->conversation->id, entry->members);
        m_members->setAccessibleDescription(entry->conversation->title);
        m_members->setGeometry(place);
        m_members->show();
    }
    if (before != m_membersRow)
        viewport()->update();
}

// Used when a press and release land on a drawn capsule. The one widget is pointed at that parent
// and its own click runs, just as if it had been pressed.
void SidebarListView::toggleMembers(int row)
{
    const SidebarEntry *entry = m_model->entry(row);
    if (!m_members || !entry || entry->members <= 0)
        return;
    // The one capsule acts for the parent it is put on.
    m_members->retarget(entry->conversation->id, entry->members);
    m_members->click();
}

// Mirrors the options button's keys for the capsule. Returning false lets the event continue to
// the capsule itself.
bool SidebarListView::membersKey(QKeyEvent *key)
{
    const bool plain = !(key->modifiers() & ~Qt::KeypadModifier);
    switch (key->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (!plain)
            return false;
        m_members->click();
        return true;
    case Qt::Key_Backtab:
    case Qt::Key_Left:
    case Qt::Key_Escape:
        setFocus(Qt::BacktabFocusReason);
        return true;
    case Qt::Key_Tab:
        focusPastTheList(true);
        return true;
    case Qt::Key_Up:
    case Qt::Key_Down:
        setFocus(Qt::OtherFocusReason);
        step(key->key() == Qt::Key_Up ? -1 : 1);
        return true;
    default:
        // Modified Return or Enter and unlisted keys also reach the capsule unchanged.
        return false; // Space presses it, as any button
    }
}

bool SidebarListView::eventFilter(QObject *watched, QEvent *event)
{
    // Only the capsule is filtered; any other watched object goes straight to the base filter.
    if (!m_members || watched != m_members)
        return QListView::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::KeyPress:
        return membersKey(static_cast<QKeyEvent *>(event));
    case QEvent::FocusIn:
        // Repaints so the parent row's ring reflects the capsule's focus.
        viewport()->update();
        break;
    case QEvent::FocusOut:
        // Focus may be on its way back to the row: decide once it landed.
        QTimer::singleShot(0, this, [self = QPointer<SidebarListView>(this)] {
            if (self)
                self->placeOptions();
        });
        viewport()->update();
        break;
    default:
        break;
    }
    return QListView::eventFilter(watched, event);
}

bool SidebarListView::viewportEvent(QEvent *event)
{
    switch (event->type()) {
    case QEvent::HoverMove:
    case QEvent::HoverEnter: {
        // Hover tracking through the viewport's hover events, so the floating controls follow the
        // pointer without any button pressed.
        const QModelIndex index = indexAt(static_cast<QHoverEvent *>(event)->position().toPoint());
        const std::optional<int> row = index.isValid() ? std::optional<int>(index.row()) : std::nullopt;
        if (row != m_hoveredRow) {
            m_hoveredRow = row;
            placeOptions();
        }
        break;
    }
    case QEvent::HoverLeave:
    case QEvent::Leave:
        // Moving onto the options button leaves the row hovered.
        if (m_options && !m_options->underMouse() && !(m_members && m_members->underMouse()) &&
            m_hoveredRow) {
            m_hoveredRow.reset();
            placeOptions();
        }
        break;
    default:
        break;
    }
    return QListView::viewportEvent(event);
}
