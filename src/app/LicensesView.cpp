/*
 * Builds the open-source notices sheet. On the left is a fixed-width list of components, drawn by
 * a custom delegate from two item data roles. On the right is a read-only text pane. The
 * constructor fills the list once from `notices`, which the view keeps by reference, so the
 * notices must outlive it. Choosing a row fires currentRowChanged, whose handler loads that
 * component's full text; choose, chosen and shownText drive or read that same path. refresh
 * restyles both panes from the shared look and returns early until the list exists.
 */
#include "app/LicensesView.h"

#include "text/Localization.h"
#include "ui-kit/Buttons.h"
#include "ui-kit/Fonts.h"
#include "ui-kit/Paint.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QPainter>
#include <QPlainTextEdit>
#include <QStyledItemDelegate>

namespace {

// The delegate reads the name and summary from these roles rather than the display role; values
// above Qt::UserRole stay clear of Qt's own roles.
constexpr int licenceNameRole = Qt::UserRole + 1;
constexpr int licenceSummaryRole = Qt::UserRole + 2;

// A component's row: its name over its licence, package and version.
class LicenceRowDelegate final : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Every row has the same height whatever its index: 10 px of top padding, the medium callout
    // line, a 2 px gap, the caption line and 10 px of bottom padding. The width follows the view.
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const override
    {
        const QFontMetrics name(fonts::styledFont(TextStyle::callout, FontWeight::medium));
        const QFontMetrics summary(fonts::styledFont(TextStyle::caption));
        return {option.rect.width(), 10 + name.height() + 2 + summary.height() + 10};
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const Look &look = Look::shared();
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        // The row is inset 4 px at each side and 1 px at top and bottom, so the rounded highlights
        // of adjacent rows do not touch.
        const QRectF row = QRectF(option.rect).adjusted(4, 1, -4, -1);
        // Selection wins over hover, and a row that is neither gets no background. Hover state
        // only arrives because the list turns mouse tracking on.
        if (option.state & QStyle::State_Selected)
            paint::fill(*painter, row, 8, look.color(&Ink::selected));
        else if (option.state & QStyle::State_MouseOver)
            paint::fill(*painter, row, 8, look.color(&Ink::surface));
        const QFont nameFont = fonts::styledFont(TextStyle::callout, FontWeight::medium);
        const QFont summaryFont = fonts::styledFont(TextStyle::caption);
        // The text starts 1 + 9 = 10 px below the option rect's top, which matches the 10 px top
        // padding that sizeHint reserves; horizontally it sits 4 + 10 = 14 px in.
        const QRectF text = row.adjusted(10, 9, -10, -9);
        painter->setFont(nameFont);
        painter->setPen(look.color(&Ink::text));
        const QFontMetricsF nameMetrics(nameFont);
        // Both lines are elided at the text width, so a long name ends in an ellipsis instead of
        // wrapping past the row's fixed height.
        painter->drawText(
            QRectF(text.left(), text.top(), text.width(), nameMetrics.height()),
            Qt::AlignLeft | Qt::AlignVCenter,
            nameMetrics.elidedText(index.data(licenceNameRole).toString(), Qt::ElideRight, text.width()));
        painter->setFont(summaryFont);
        painter->setPen(look.color(&Ink::muted));
        const QFontMetricsF summaryMetrics(summaryFont);
        // The summary sits under the name with the same 2 px gap that sizeHint counts.
        painter->drawText(
            QRectF(text.left(), text.top() + nameMetrics.height() + 2, text.width(), summaryMetrics.height()),
            Qt::AlignLeft | Qt::AlignVCenter,
            summaryMetrics.elidedText(index.data(licenceSummaryRole).toString(), Qt::ElideRight,
                                      text.width()));
        // Restoring undoes the render hint, fonts and pens set above, so the view gets its painter
        // back unchanged.
        painter->restore();
    }
};

} // namespace

LicensesView::LicensesView(const thirdpartynotices::Notices &notices, QWidget *parent)
    : KitSheet(L("开源许可"), L("本应用随附或链接的第三方组件，以及它们的许可文本。"),
               QStringLiteral("text.book.closed"), std::nullopt, false, parent),
      m_notices(notices)
{
    setObjectName(QStringLiteral("licenses"));
    setAccessibleName(L("开源许可"));
    auto *panes = new QWidget(this);
    auto *row = new QHBoxLayout(panes);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(14);

    m_list = new QListWidget(panes);
    m_list->setObjectName(QStringLiteral("licenseComponents"));
    m_list->setAccessibleName(L("第三方组件"));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setItemDelegate(new LicenceRowDelegate(m_list));
    m_list->setMouseTracking(true);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setFixedWidth(260);
    paint::styleScrollBars(m_list);
    // Items are added in the order of `notices.components`, so a row number is also an index into
    // m_notices.components, which the currentRowChanged handler relies on.
    for (const thirdpartynotices::Component &component : notices.components) {
        auto *item = new QListWidgetItem(component.name, m_list);
        item->setData(licenceNameRole, component.name);
        item->setData(licenceSummaryRole, thirdpartynotices::summary(component));
        // Screen readers get the name and licence together, since the painted summary is not
        // exposed as text.
        item->setData(Qt::AccessibleTextRole, component.name + QStringLiteral(", ") + component.licence);
    }
    row->addWidget(m_list);

    m_text = new QPlainTextEdit(panes);
    m_text->setObjectName(QStringLiteral("licenseText"));
    m_text->setAccessibleName(L("许可文本"));
    m_text->setReadOnly(true);
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_text->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    m_text->setFrameShape(QFrame::NoFrame);
    // Tab moves on to the next control rather than into the text.
    m_text->setTabChangesFocus(true);
    paint::styleScrollBars(m_text);
    row->addWidget(m_text, 1);
    fields()->addWidget(panes, 1);
    // Clearing the alignment lets the panes stretch to fill the sheet.
    fields()->setAlignment(Qt::Alignment());

    // The handler gets -1 when the current row is cleared, and the bounds check then empties the
    // text. With 3 components, for example, -1 or 3 clears the pane and 2 shows the third one's
    // full text.
    connect(m_list, &QListWidget::currentRowChanged, this, [this](int index) {
        if (index < 0 || index >= m_notices.components.size()) {
            m_text->clear();
            return;
        }
        const auto &component = m_notices.components.at(index);
        m_text->setPlainText(thirdpartynotices::fullText(m_notices, component));
        m_text->setAccessibleDescription(component.name);
    });

    m_done = new KitButton(L("完成"), ButtonRole::primary, false, false, this);
    m_done->setObjectName(QStringLiteral("licensesDone"));
    m_done->setAccessibleName(L("完成"));
    connect(m_done, &QAbstractButton::clicked, this, &QDialog::accept);
    addAction(m_done);

    setMinimumSize(560, 420);
    resize(900, 620);
    // Selecting row 0 goes through the handler above, so the sheet opens showing the first
    // component's text; with no components the pane stays empty.
    if (!notices.components.isEmpty())
        choose(0);
    refresh();
}

void LicensesView::choose(int index)
{
    m_list->setCurrentRow(index);
}

int LicensesView::chosen() const
{
    return m_list->currentRow();
}

QString LicensesView::shownText() const
{
    return m_text->toPlainText();
}

void LicensesView::refresh()
{
    KitSheet::refresh();
    // m_list is null until the constructor creates it, so any refresh that runs before then stops
    // here after the base refresh.
    if (!m_list)
        return;
    // Style sheets rather than palettes: the application's palette is set
    // again after a look change and would win over a widget's own.
    const Look &look = Look::shared();
    // Turns an Ink field into an #AARRGGBB string that the style sheet accepts.
    const auto css = [&look](InkColor Ink::*field) { return look.color(field).name(QColor::HexArgb); };
    m_list->setStyleSheet(QStringLiteral("QListWidget{background:transparent;border:none;outline:0;}"));
    // A transparent, non-filling viewport lets the delegate's rounded fills show over the sheet's
    // own background.
    m_list->viewport()->setAutoFillBackground(false);
    m_text->setStyleSheet(
        QStringLiteral("QPlainTextEdit{background:%1;color:%2;border:none;border-radius:10px;"
                       "padding:6px 4px 6px 10px;selection-background-color:%3;"
                       "selection-color:%2;}")
            .arg(css(&Ink::surface), css(&Ink::text), css(&Ink::selected)));
    m_text->setFont(fonts::monospace(11, FontWeight::regular));
    // Repaints the rows so the delegate picks up the new look's colours.
    m_list->viewport()->update();
}
