/*
 * Shows the sub-folders of one host folder at a time and hands back the chosen path. browse is the
 * single way to move: it clears the listing and error, records the new location, cancels the
 * previous load's token and starts load with a fresh one. load asks HostClient for the listing
 * and, unless the sheet is gone or its token was cancelled, stores the listing or the error text.
 * rebuildList redraws the list box from the folderpicker::display state (loading, listed or
 * failed), and apply brings the path bar and the up, go and use buttons in line with it. choose
 * acts at most once: it calls onSelect, then accepts the sheet.
 */
#include "compose/FolderPicker.h"

#include "feedback/FriendlyError.h"
#include "host-client/HostClient.h"
#include "outbox/HapticOperation.h"
#include "platform/CancelToken.h"
#include "platform/Haptics.h"
#include "text/Localization.h"
#include "ui-kit/Buttons.h"
#include "ui-kit/ErrorLine.h"
#include "ui-kit/Fields.h"
#include "ui-kit/Fonts.h"
#include "ui-kit/PlainLabel.h"
#include "ui-kit/PopupMenus.h"
#include "ui-kit/Symbols.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QProgressBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
QLabel *mutedLabel(const QString &text, QWidget *parent)
{
    // Uses the body font with the muted ink set as WindowText; this label serves the loading and
    // empty-folder messages.
    auto *label = new PlainLabel(text, parent);
    label->setFont(fonts::styledFont(TextStyle::body));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, ink(&Ink::muted));
    label->setPalette(palette);
    return label;
}

// One sub-folder: its symbol, its name shortened in the middle, a chevron.
class FolderRow final : public QAbstractButton
{
public:
    FolderRow(const QString &name, QWidget *parent) : QAbstractButton(parent)
    {
        setText(name);
        // The "folder-" prefix plus the name lets a row be found by its folder name. The tooltip
        // carries the full name, because the painted name may be elided.
        setObjectName(QStringLiteral("folder-") + name);
        setAccessibleName(name);
        setPlainToolTip(this, name);
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override { return {200, 36}; }

protected:
    void enterEvent(QEnterEvent *event) override
    {
        m_hovering = true;
        update();
        QAbstractButton::enterEvent(event);
    }
    void leaveEvent(QEvent *event) override
    {
        m_hovering = false;
        update();
        QAbstractButton::leaveEvent(event);
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The background depends on pressed state and on hover or focus. When rowBackground
        // returns nothing, the row is left unpainted.
        if (const auto background = kitbutton::rowBackground(isDown(), m_hovering || hasFocus()))
            painter.fillRect(rect(), Look::shared().color(*background));
        const QColor muted = ink(&Ink::muted);
        const int side = 15;
        painter.drawPixmap(QPointF(12, (height() - side) / 2.0),
                           Symbols::pixmap(QStringLiteral("folder.fill"), muted, side, devicePixelRatioF()));
        const int chevron = 10;
        const QFont font = fonts::styledFont(TextStyle::body);
        painter.setFont(font);
        painter.setPen(ink(&Ink::text));
        // The name starts after the 12 inset, the 15 symbol and a 10 gap (37). It also gives up an
        // 8 gap, the 10 chevron and a 12 inset on the right, so at the 200-wide size hint it gets
        // 200 − 37 − 30 = 133 pixels, elided in the middle.
        const QRectF name(12 + side + 10, 0, width() - (12 + side + 10) - 8 - chevron - 12, height());
        painter.drawText(name, Qt::AlignLeft | Qt::AlignVCenter,
                         QFontMetricsF(font).elidedText(text(), Qt::ElideMiddle, name.width()));
        painter.drawPixmap(
            QPointF(width() - 12 - chevron, (height() - chevron) / 2.0),
            Symbols::pixmap(QStringLiteral("chevron.right"), muted, chevron, devicePixelRatioF()));
    }

private:
    bool m_hovering = false;
};

// The hairline between two folder rows, inset from the leading edge.
class RowSeparator final : public QWidget
{
public:
    explicit RowSeparator(QWidget *parent) : QWidget(parent) { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        // The line starts at x = 38, just past the 37 pixels a row spends on its inset, symbol and
        // gap, so it runs under the names and not under the icons.
        painter.fillRect(QRectF(38, 0, width() - 38, 0.5), ink(&Ink::line, 0.6));
    }
};

// The path bar's text: monospaced, shortened at the head, selectable.
class PathLabel final : public PlainLabel
{
public:
    explicit PathLabel(QWidget *parent) : PlainLabel(parent)
    {
        setObjectName(QStringLiteral("currentPath"));
        setFont(fonts::styledFont(TextStyle::callout, std::nullopt, FontDesign::monospaced));
        setTextInteractionFlags(Qt::TextSelectableByMouse);
        // The Ignored horizontal policy lets the bar squeeze the label below the path's full
        // width; elide then fits the text to the width the layout grants.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    }
    void setPath(const QString &path)
    {
        m_path = path;
        setAccessibleName(path);
        setPlainToolTip(this, path);
        elide();
    }
    const QString &path() const { return m_path; }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        // Re-eliding from the stored full path, rather than from the text shown, lets a wider bar
        // bring back the parts cut earlier.
        QLabel::resizeEvent(event);
        elide();
    }

private:
    // ElideLeft keeps the tail of the path, which is the current folder's own name. The floor of
    // 40 keeps a sliver of text while the label is narrower than that, including at width 0.
    void elide() { setText(QFontMetrics(font()).elidedText(m_path, Qt::ElideLeft, std::max(width(), 40))); }
    QString m_path;
};
} // namespace

SymbolButton::SymbolButton(const QString &symbol, const QString &label, QWidget *parent)
    : QAbstractButton(parent), m_symbol(symbol)
{
    setAccessibleName(label);
    setPlainToolTip(this, label);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    // The fixed 30 × 30 matches the size hint, so layouts never stretch the button.
    setFixedSize(30, 30);
}

void SymbolButton::enterEvent(QEnterEvent *event)
{
    m_hovering = true;
    update();
    QAbstractButton::enterEvent(event);
}

void SymbolButton::leaveEvent(QEvent *event)
{
    m_hovering = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void SymbolButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // One opacity, taken from the enabled and pressed state, dims the fill, the border and the
    // symbol together.
    painter.setOpacity(kitbutton::opacity(isEnabled(), isDown()));
    QPainterPath shape;
    // The half-pixel inset keeps the 1-pixel border inside the widget instead of clipping it at
    // the edges.
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 9, 9);
    if (m_hovering && isEnabled())
        painter.fillPath(shape, ink(&Ink::surface));
    // Focus is shown only by a darker border, not by a separate ring.
    painter.setPen(QPen(hasFocus() ? ink(&Ink::muted, 0.6) : ink(&Ink::line), 1));
    painter.drawPath(shape);
    const int side = 14;
    painter.drawPixmap(QPointF((width() - side) / 2.0, (height() - side) / 2.0),
                       Symbols::pixmap(m_symbol, ink(&Ink::text), side, devicePixelRatioF()));
}

FolderPicker::FolderPicker(SavedHost host, std::shared_ptr<RelayTransport> relay, QStringList recent,
                                 const QString &selected, bool startAtHome,
                                 std::function<void(QString)> onSelect, QWidget *parent)
    : KitSheet(L("选择工作目录"), host.hostLabel(), QStringLiteral("folder"), 520, true, parent),
      m_host(std::move(host)), m_relay(std::move(relay)), m_recent(std::move(recent)),
      m_startAtHome(startAtHome), m_onSelect(std::move(onSelect))
{
    setObjectName(QStringLiteral("workspacePicker"));
    resize(520, 560);
    // An empty selection leaves m_location unset, so the first browse asks the host for its
    // starting folder.
    if (!selected.isEmpty())
        m_location = selected;

    auto *bar = new QWidget(this);
    auto *barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(0, 0, 0, 0);
    barRow->setSpacing(8);
    m_up = new SymbolButton(QStringLiteral("chevron.left"), L("上一级"), bar);
    m_up->setObjectName(QStringLiteral("folderUp"));
    connect(m_up, &QAbstractButton::clicked, this, [this] {
        // The guard matters because the listing is empty during a load. apply disables the button
        // too, but only by way of canGoUp.
        if (m_listing && m_listing->parent)
            browse(m_listing->parent);
    });
    barRow->addWidget(m_up);
    auto *path = new PathLabel(bar);
    m_path = path;
    barRow->addWidget(m_path, 1);
    // The clock button is built only when recentEntries yields something. Otherwise m_recentButton
    // stays null, and refresh skips it.
    const QStringList recentShown = folderpicker::recentEntries(m_recent);
    if (!recentShown.isEmpty()) {
        m_recentButton = new popupmenus::MenuButton(bar);
        m_recentButton->setObjectName(QStringLiteral("recentProjects"));
        m_recentButton->setAccessibleName(L("最近项目"));
        setPlainToolTip(m_recentButton, L("最近项目"));
        m_recentButton->setIcon(Symbols::icon(QStringLiteral("clock"), ink(&Ink::text), 15));
        m_recentButton->setFixedSize(30, 30);
        auto *menu = new QMenu(m_recentButton);
        menu->setObjectName(QStringLiteral("recentProjectsMenu"));
        for (const QString &entry : recentShown) {
            QAction *action = menu->addAction(entry);
            action->setObjectName(QStringLiteral("recent-") + entry);
            // A recent entry is chosen at once, without listing it first.
            connect(action, &QAction::triggered, this, [this, entry] { choose(entry); });
        }
        popupmenus::attach(m_recentButton, menu);
        barRow->addWidget(m_recentButton);
    }
    fields()->addWidget(bar);

    auto *box = new GroupBox(this);
    box->setObjectName(QStringLiteral("folderList"));
    box->setMinimumHeight(220);
    m_listBox = box;
    m_list = box->contentLayout();
    m_list->setAlignment(Qt::AlignTop);
    fields()->addWidget(box);

    auto *typedRow = new QWidget(this);
    auto *typedLayout = new QHBoxLayout(typedRow);
    typedLayout->setContentsMargins(0, 0, 0, 0);
    typedLayout->setSpacing(8);
    // Return in the field takes an absolute path as typed, without asking the host.
    m_typed = new TextRoleField(QStringLiteral("/home/me/projects/app"), QString(), true,
                                QStringLiteral("workspacePathInput"));
    m_typed->installEventFilter(this);
    m_typed->setAccessibleName(L("输入绝对路径"));
    typedLayout->addWidget(m_typed, 1);
    m_go = new KitButton(L("前往"), ButtonRole::secondary, true, false, typedRow);
    m_go->setObjectName(QStringLiteral("goToPath"));
    m_go->setAccessibleName(L("前往"));
    connect(m_go, &QAbstractButton::clicked, this, [this] {
        // Go browses to the typed path and lists it. Return in the field, by contrast, chooses the
        // path outright.
        if (folderpicker::acceptsTyped(m_typed->text()))
            browse(m_typed->text());
    });
    // Each edit re-runs apply, so Go is enabled only for text that acceptsTyped takes.
    connect(m_typed, &QLineEdit::textChanged, this, [this] { apply(); });
    typedLayout->addWidget(m_go);
    fields()->addWidget(new KitField(L("输入绝对路径"), typedRow, std::nullopt, this));

    auto *cancel = new KitButton(L("取消"), ButtonRole::secondary, false, false, this);
    cancel->setObjectName(QStringLiteral("cancelDirectory"));
    cancel->setAccessibleName(L("取消"));
    connect(cancel, &QAbstractButton::clicked, this, &QDialog::reject);
    addAction(cancel);
    m_use = new KitButton(L("使用此目录"), ButtonRole::primary, false, false, this);
    m_use->setObjectName(QStringLiteral("selectDirectory"));
    m_use->setAccessibleName(L("使用此目录"));
    connect(m_use, &QAbstractButton::clicked, this, [this] {
        // Use takes the listing's own path rather than m_location. With no location set, the
        // folder chosen is the one the host reported as the start. apply keeps the button disabled
        // until a listing exists.
        if (m_listing)
            choose(m_listing->path);
    });
    addAction(m_use);

    // Closing the sheet stops the load that runs.
    connect(this, &QDialog::finished, this, [this] {
        if (m_load)
            m_load->cancel();
    });
    refresh();
    // Browsing starts last, because browse calls rebuildList and apply, and both use every widget
    // built above.
    browse(m_location);
}

FolderPicker::~FolderPicker()
{
    // Cancelling the token makes a load that resumes later drop its reply.
    if (m_load)
        m_load->cancel();
}

void FolderPicker::browse(const std::optional<QString> &path)
{
    // movesTo compares the new path with the current location and decides whether a selection
    // haptic plays.
    if (folderpicker::movesTo(path, m_location))
        Haptics::play(HapticKind::selection);
    // Clearing the listing and the error puts the display in the loading state, and it disables
    // Use and up until the new result arrives.
    m_listing.reset();
    m_error.reset();
    m_location = path;
    // Each browse cancels the old token and makes a fresh one, so only the most recent load may
    // write its result. A slow reply for an earlier folder is discarded.
    if (m_load)
        m_load->cancel();
    m_load = CancelToken::make();
    rebuildList();
    apply();
    load(m_load);
}

QCoro::Task<> FolderPicker::load(std::shared_ptr<CancelToken> cancel)
{
    // Everything the request needs is copied before the co_await, since the sheet may be destroyed
    // while suspended. The QPointer is checked once the coroutine resumes.
    QPointer<FolderPicker> self(this);
    const SavedHost host = m_host;
    const std::shared_ptr<RelayTransport> relay = m_relay;
    const std::optional<QString> location = m_location;
    const bool startAtHome = m_startAtHome;
    std::optional<DirectoryListing> listing;
    std::optional<QString> error;
    try {
        listing = co_await HostClient(host.pairing, relay).directories(location, startAtHome);
    } catch (const std::exception &) {
        // A failure becomes display text, and the listing stays empty, so display reports failed.
        error = failureDescription(std::current_exception());
    }
    // If the sheet is gone or a newer browse has taken over, the coroutine returns without
    // touching any member.
    if (!self || cancel->cancelled())
        co_return;
    m_listing = std::move(listing);
    m_error = std::move(error);
    // Listed and failed outcomes both count; cancelled ones do not.
    ++m_loadsFinished;
    rebuildList();
    apply();
    emit loadFinished();
}

void FolderPicker::choose(const QString &path)
{
    // A second call returns here, so onSelect runs once at most, even if another action fires
    // before the sheet has closed.
    if (m_chosen)
        return;
    m_chosen = true;
    Haptics::play(HapticKind::selection);
    if (m_onSelect)
        m_onSelect(path);
    accept();
}

bool FolderPicker::eventFilter(QObject *watched, QEvent *event)
{
    // Return in the path field takes an absolute path as typed, and nothing
    // else: it never falls through to "使用此目录".
    if (watched == m_typed && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (folderpicker::acceptsTyped(m_typed->text()))
                choose(m_typed->text());
            // Return is consumed even when the typed text is refused, so it never reaches
            // keyPressEvent or Use.
            return true;
        }
    }
    return KitSheet::eventFilter(watched, event);
}

void FolderPicker::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Return elsewhere in the sheet clicks Use only while a listing exists. Either way the key
        // is consumed and not passed to KitSheet.
        if (m_use->isEnabled())
            m_use->click();
        return;
    }
    KitSheet::keyPressEvent(event);
}

void FolderPicker::refresh()
{
    KitSheet::refresh();
    // The recent button wears the field chrome of the look in use.
    if (m_recentButton) {
        m_recentButton->setStyleSheet(
            QStringLiteral("QToolButton{border:1px solid %1;border-radius:9px;background:%2}"
                           "QToolButton::menu-indicator{image:none;width:0}")
                .arg(ink(&Ink::line).name(QColor::HexArgb), ink(&Ink::composer).name(QColor::HexArgb)));
        m_recentButton->setIcon(Symbols::icon(QStringLiteral("clock"), ink(&Ink::text), 15));
    }
    // The rows paint with the look's ink, so they are rebuilt along with the rest of the sheet.
    rebuildList();
    apply();
}

void FolderPicker::apply()
{
    // m_path is declared as a QLabel, but the constructor always makes a PathLabel, which is what
    // the cast relies on.
    static_cast<PathLabel *>(m_path)->setPath(folderpicker::shownPath(m_listing, m_location));
    m_up->setEnabled(folderpicker::canGoUp(m_listing));
    m_go->setEnabled(folderpicker::acceptsTyped(m_typed->text()));
    m_use->setEnabled(m_listing.has_value());
}

void FolderPicker::rebuildList()
{
    while (QLayoutItem *item = m_list->takeAt(0)) {
        if (QWidget *widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    switch (folderpicker::display(m_listing, m_error)) {
    case folderpicker::Display::loading: {
        auto *row = new QWidget(m_listBox);
        row->setObjectName(QStringLiteral("folderLoading"));
        auto *layout = new QHBoxLayout(row);
        layout->setContentsMargins(14, 14, 14, 14);
        layout->setSpacing(8);
        auto *spinner = new QProgressBar(row);
        // A range of 0 to 0 turns the bar into an indeterminate busy indicator.
        spinner->setRange(0, 0);
        spinner->setTextVisible(false);
        spinner->setFixedSize(28, 4);
        layout->addWidget(spinner);
        layout->addWidget(mutedLabel(L("正在读取目录"), row));
        layout->addStretch(1);
        m_list->addWidget(row);
        break;
    }
    case folderpicker::Display::listed:
        // A listing with no sub-folders shows a message instead of an empty box.
        if (m_listing->folders.isEmpty()) {
            auto *empty = mutedLabel(L("没有可显示的子目录"), m_listBox);
            empty->setObjectName(QStringLiteral("folderEmpty"));
            empty->setContentsMargins(14, 14, 14, 14);
            m_list->addWidget(empty);
            break;
        }
        for (qsizetype i = 0; i < m_listing->folders.size(); ++i) {
            const QString name = m_listing->folders.at(i);
            // A separator goes before every row but the first, so n folders get n − 1 lines.
            if (i > 0)
                m_list->addWidget(new RowSeparator(m_listBox));
            auto *row = new FolderRow(name, m_listBox);
            // The child path is worked out here from the listing's path, so a click browses
            // straight into that folder.
            const QString child = folderpicker::childPath(m_listing->path, name);
            connect(row, &QAbstractButton::clicked, this, [this, child] { browse(child); });
            m_list->addWidget(row);
        }
        break;
    case folderpicker::Display::failed: {
        auto *holder = new QWidget(m_listBox);
        holder->setObjectName(QStringLiteral("folderError"));
        auto *column = new QVBoxLayout(holder);
        column->setContentsMargins(14, 14, 14, 14);
        column->setSpacing(10);
        column->addWidget(new ErrorLine(*m_error, FriendlyError::wording(), holder));
        auto *buttons = new QHBoxLayout;
        buttons->setSpacing(8);
        auto *retry = new KitButton(L("重试"), ButtonRole::primary, true, false, holder);
        retry->setObjectName(QStringLiteral("retryDirectory"));
        retry->setAccessibleName(L("重试"));
        connect(retry, &QAbstractButton::clicked, this, [this] { browse(m_location); });
        buttons->addWidget(retry);
        // The way back to the start is offered only when a location was set. If the failure was at
        // the starting folder itself, retry is the only way out.
        if (m_location) {
            auto *back = new KitButton(L("返回起始目录"), ButtonRole::secondary, true, false, holder);
            back->setObjectName(QStringLiteral("startDirectory"));
            back->setAccessibleName(L("返回起始目录"));
            // browse with no path asks the host for its starting folder again.
            connect(back, &QAbstractButton::clicked, this, [this] { browse(std::nullopt); });
            buttons->addWidget(back);
        }
        buttons->addStretch(1);
        column->addLayout(buttons);
        m_list->addWidget(holder);
        break;
    }
    }
}
