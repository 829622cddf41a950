/*
 * Draws the remote access wizard: a fixed-width steps column on the left and a scrolling content
 * page on the right, both built from the state of a RemoteConnection. Each change signal of the
 * connection queues one rebuild for the next event loop turn. rebuild compares a string shape of
 * each part with the last one, replaces only parts whose shape changed, and otherwise calls apply,
 * which updates texts, visibility and control values of the widgets kept in m_parts. Buttons and
 * switches send choices back to the connection through run, updateHostSettings or setPhoneCeiling,
 * so results show when the connection signals again.
 */
#include "pairing/RemoteWizardView.h"

#include "feedback/FriendlyError.h"
#include "host-service/LocalHostWorkspace.h"
#include "pairing/QRCodeView.h"
#include "pairing/core/RemoteAccessRules.h"
#include "platform/Clock.h"
#include "text/Localization.h"
#include "text/ProductSite.h"
#include "ui-kit/Buttons.h"
#include "ui-kit/ErrorLine.h"
#include "ui-kit/FileChooser.h"
#include "ui-kit/Fonts.h"
#include "ui-kit/Paint.h"
#include "ui-kit/PlainLabel.h"
#include "ui-kit/PopupMenus.h"
#include "ui-kit/SpinningRing.h"
#include "ui-kit/Surfaces.h"
#include "ui-kit/Symbols.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// A panel filled with one colour of the palette.
class RemoteWizardPanel final : public KitWidget
{
public:
    // m_fill points at a member of Ink; color(m_fill) is asked at each paint, so the panel keeps
    // no colour of its own.
    RemoteWizardPanel(InkColor Ink::*fill, QWidget *parent) : KitWidget(parent), m_fill(fill) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), color(m_fill));
    }

private:
    InkColor Ink::*m_fill;
};

// A step's number in a circle, filled for the current step.
class RemoteWizardStepBadge final : public KitWidget
{
public:
    RemoteWizardStepBadge(int number, bool current, QWidget *parent)
        : KitWidget(parent), m_number(number), m_current(current)
    {
        setFixedSize(18, 18);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The current step is a filled circle in the text colour with its number in the paper
        // colour; the others get a 1.2 point outline with the number in the muted colour.
        const QColor ink = color(m_current ? &Ink::text : &Ink::muted);
        // The circle sits 1 point inside the 18 by 18 widget so its outline is not clipped at the
        // edges.
        const QRectF circle = QRectF(rect()).adjusted(1, 1, -1, -1);
        if (m_current) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(ink);
        } else {
            painter.setPen(QPen(ink, 1.2));
            painter.setBrush(Qt::NoBrush);
        }
        painter.drawEllipse(circle);
        painter.setPen(m_current ? color(&Ink::paper) : ink);
        painter.setFont(fonts::styledFont(11, FontWeight::semibold));
        painter.drawText(rect(), Qt::AlignCenter, QString::number(m_number));
    }

private:
    int m_number;
    bool m_current;
};

// Every wizard text is a word-wrapped PlainLabel; muted picks the muted ink over the text ink, and
// weight is passed on to styledFont as given.
QLabel *remoteWizardText(const QString &text, TextStyle style, bool muted, QWidget *parent,
                         std::optional<FontWeight> weight = std::nullopt)
{
    auto *label = new PlainLabel(text, parent);
    label->setWordWrap(true);
    label->setFont(fonts::styledFont(style, weight));
    paint::setTextColor(label, ink(muted ? &Ink::muted : &Ink::text));
    return label;
}

// A symbol and a text on one row.
QWidget *remoteWizardLabel(const QString &symbol, const QString &text, TextStyle style, const QColor &tint,
                           QWidget *parent, const QString &name = QString())
{
    auto *row = new QWidget(parent);
    // The object name is set only when one is given, so a row such as remoteHealth or
    // remoteAccount can be found by name.
    if (!name.isEmpty())
        row->setObjectName(name);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto *icon = new PlainLabel(row);
    // The symbol is a 14 by 14 pixmap tinted like the text beside it.
    icon->setPixmap(Symbols::icon(symbol, tint, 14).pixmap(14, 14));
    layout->addWidget(icon, 0, Qt::AlignVCenter);
    auto *label = new PlainLabel(text, row);
    label->setFont(fonts::styledFont(style));
    paint::setTextColor(label, tint);
    layout->addWidget(label, 1, Qt::AlignVCenter);
    // The row's accessible name is its text alone; the symbol adds nothing to it.
    row->setAccessibleName(text);
    return row;
}

QFrame *remoteWizardDivider(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFixedHeight(1);
    // A 1 point line: autoFillBackground makes the frame paint its palette's Window role, which is
    // set to the line ink below.
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, ink(&Ink::line));
    line->setPalette(palette);
    return line;
}

// A flat push button with a pointing-hand cursor, used for the wizard's secondary actions; its
// accessible name is its text.
QPushButton *remoteWizardPlain(const QString &text, const QString &name, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setAccessibleName(text);
    button->setFont(fonts::styledFont(TextStyle::callout));
    return button;
}

QCheckBox *remoteWizardSwitch(const QString &text, const QString &name, bool on, QWidget *parent)
{
    auto *box = new QCheckBox(text, parent);
    box->setObjectName(name);
    box->setAccessibleName(text);
    // The start state is set here, before any caller connects toggled, so building a switch sends
    // no setting.
    box->setChecked(on);
    box->setFont(fonts::styledFont(TextStyle::body));
    paint::setTextColor(box, ink(&Ink::text));
    return box;
}

QColor remoteWizardGreen()
{
    return ink(&Ink::success);
}

// Made outside the coroutine (GCC cannot take string literals into a
// coroutine frame here).
FileChoice projectFolderChoice()
{
    FileChoice choice;
    choice.kind = FileChoice::Kind::folder;
    choice.title = L("选择项目文件夹");
    choice.objectName = QStringLiteral("projectFolderChooser");
    return choice;
}
} // namespace

RemoteWizardView::RemoteWizardView(RemoteConnection &remote, LocalHostWorkspace *workspace, Options options,
                                   QWidget *parent)
    : KitWidget(parent), m_remote(remote), m_workspace(workspace), m_options(std::move(options))
{
    setObjectName(QStringLiteral("remoteWizard"));
    setMinimumSize(690, 450);
    // Without a chooser in the options the folderPanel dialog is used, so chooseCeilingFolder can
    // always call m_options.chooseFolder.
    if (!m_options.chooseFolder)
        m_options.chooseFolder = &RemoteWizardView::folderPanel;
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // The scroll area stretches its content to its own width and never scrolls sideways; rebuild
    // swaps the widget it holds.
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("remoteScroll"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    paint::styleScrollBars(m_scroll);
    // The steps column is not added here: rebuild inserts it at index 0, in front of the scroll
    // area.
    row->addWidget(m_scroll, 1);
    // Each of these signals leads to the same deferred rebuild.
    for (auto signal :
         {&RemoteConnection::stepChanged, &RemoteConnection::busyChanged, &RemoteConnection::messageChanged,
          &RemoteConnection::accountNameChanged, &RemoteConnection::inviteChanged,
          &RemoteConnection::readyForPhoneChanged, &RemoteConnection::needsApprovalChanged,
          &RemoteConnection::localPairChanged, &RemoteConnection::relayChanged,
          &RemoteConnection::hostSettingsChanged, &RemoteConnection::devicesChanged})
        connect(&m_remote, signal, this, [this] {
            // Several fields change together: draw once for all of them.
            if (m_rebuildQueued)
                return;
            // m_rebuildQueued marks the one pending rebuild: a step change followed by busy and
            // message changes in the same turn gives a single rebuild once control returns to the
            // event loop.
            m_rebuildQueued = true;
            // The timer's context object is this view, so a rebuild still queued when the view is
            // deleted does not run.
            QTimer::singleShot(0, this, [this] {
                m_rebuildQueued = false;
                rebuild();
            });
        });
    // The first build happens at once, so the view is filled before any signal arrives.
    rebuild();
}

RemoteWizardView::~RemoteWizardView() = default;

// Asks chooseFiles for one folder; an empty list or an empty first path counts as cancelled and
// gives nullopt.
QCoro::Task<std::optional<QString>> RemoteWizardView::folderPanel(QWidget *parent)
{
    QCoro::Task<QStringList> choosing = chooseFiles(parent, projectFolderChoice());
    const QStringList chosen = co_await choosing;
    if (chosen.isEmpty() || chosen.first().isEmpty())
        co_return std::nullopt;
    co_return chosen.first();
}

// The view comes in as a QPointer and the mode by value, because the coroutine resumes after the
// panel closes, when the menu and perhaps the view are gone.
QCoro::Task<> RemoteWizardView::chooseCeilingFolder(QPointer<RemoteWizardView> self, QString mode)
{
    QCoro::Task<std::optional<QString>> choosing = self->m_options.chooseFolder(self.data());
    const std::optional<QString> folder = co_await choosing;
    // A cancelled panel sends nothing; nor does one answered after the
    // window closed and took this view with it.
    if (!self || !folder)
        co_return;
    // mode is a remoteaccess::Mode identifier from the menu; the ceiling is set for the chosen
    // folder's path.
    self->m_remote.setPhoneCeiling(*folder, mode);
}

void RemoteWizardView::refresh()
{
    // Any refresh asked for by KitWidget goes through rebuild; parts whose shape is unchanged only
    // get apply.
    rebuild();
}

QStringList RemoteWizardView::stepsShape() const
{
    // The steps column depends only on these three values: the step, readiness for the phone and
    // the health text; a change in any of them redraws the column.
    return {QString::number(int(m_remote.step())),
            m_remote.readyForPhone() ? QStringLiteral("ready") : QStringLiteral("not ready"),
            m_remote.health()};
}

QStringList RemoteWizardView::contentShape() const
{
    // The shape lists what decides which widgets the page has, not their live values. Busy state
    // and the presence of a link count only through the section they choose, and the primary
    // label, error text and expiry are left out, so their changes go through apply without a
    // rebuild.
    const auto section =
        remoteaccess::stepSection(m_remote.step(), m_remote.readyForPhone(), m_remote.relayReady(),
                                  m_remote.busy(), m_remote.inviteURL().has_value());
    QStringList shape{QString::number(int(section.section))};
    switch (section.section) {
    case remoteaccess::Section::host:
        shape.append(m_remote.accountName() ? QStringLiteral("account ") + *m_remote.accountName()
                                            : QStringLiteral("no account"));
        break;
    case remoteaccess::Section::waiting:
        shape.append(m_remote.relayTitle());
        break;
    case remoteaccess::Section::ready: {
        // now is read once, so the link check and every device's last-used line use the same
        // moment.
        const QDateTime now = Clock::shared().now();
        shape << m_remote.computerName() << m_remote.health()
              << (remoteaccess::linkShown(m_remote.inviteURL(), m_remote.expiresAt(), now)
                      ? QStringLiteral("link")
                      : QStringLiteral("hint"));
        // Device lines are part of the shape because addDevices writes them once; any changed
        // line, including a new last-used text, rebuilds the page.
        for (const PairedDevice &device : m_remote.devices())
            shape << QStringLiteral("device ") + device.id << remoteaccess::deviceTitle(device)
                  << remoteaccess::deviceSourceLine(device).value_or(QString())
                  << remoteaccess::lastUsedLine(device, now);
        break;
    }
    }
    // The download disclosure appears only while no device is paired, so that fact is in the shape
    // for every section.
    shape.append(m_remote.devices().isEmpty() ? QStringLiteral("no devices") : QStringLiteral("devices"));
    if (const auto &settings = m_remote.hostSettings()) {
        shape.append(QStringLiteral("settings"));
        if (remoteaccess::phonePermissionsShown(*settings)) {
            shape.append(QStringLiteral("permissions"));
            for (const remoteaccess::CeilingRow &row : remoteaccess::ceilingRows(*settings))
                shape << row.path << row.title;
            // A local pairing decides whether the approval record button exists.
            shape.append(m_remote.localPair() ? QStringLiteral("record") : QStringLiteral("no record"));
        }
    }
    return shape;
}

void RemoteWizardView::rebuild()
{
    QLayout *row = layout();
    const QStringList steps = stepsShape();
    if (!m_steps || steps != m_stepsShape) {
        // The steps column holds no control: drawing it again loses nothing,
        // and the old one goes at once, so that nothing finds two of its rows.
        if (m_steps) {
            row->removeWidget(m_steps);
            delete m_steps;
        }
        m_steps = stepsColumn();
        // The static_cast holds because the constructor gave this view a QHBoxLayout.
        static_cast<QHBoxLayout *>(row)->insertWidget(0, m_steps);
        m_stepsShape = steps;
    }
    const QStringList shape = contentShape();
    // Same shape and a page already set: only the live values need updating.
    if (m_scroll->widget() && shape == m_contentShape) {
        apply();
        return;
    }
    // The scroll position and the focused control are kept across the swap; the control is
    // remembered by object name, and only when it lies inside the scroll area.
    const int scrolled = m_scroll->verticalScrollBar()->value();
    QWidget *focused = focusWidget();
    const QString focusName = focused && m_scroll->isAncestorOf(focused) ? focused->objectName() : QString();
    // focusWidget can name a child even while the window is inactive; hasFocus tells whether it
    // holds focus right now.
    const bool hadFocus = focused && focused->hasFocus();
    // Parts is emptied before the old page is deleted by setWidget, so no pointer into that page
    // is left for content() or apply to use.
    m_parts = Parts();
    m_scroll->setWidget(content()); // the previous content is deleted
    m_contentShape = shape;
    apply();
    // The scroll area sized the new content as it took it, so the range
    // already holds the old position.
    m_scroll->verticalScrollBar()->setValue(scrolled);
    // Focus goes to the same-named widget of the new page when the old one really held focus, or
    // when nothing in the view has focus now; focus held elsewhere is left alone.
    if (!focusName.isEmpty())
        if (auto *again = m_scroll->widget()->findChild<QWidget *>(focusName))
            if (hadFocus || !focusWidget())
                again->setFocus(Qt::OtherFocusReason);
}

void RemoteWizardView::apply()
{
    // Each part may be missing from the current page (no link, no settings), so every use below is
    // checked first.
    const auto section =
        remoteaccess::stepSection(m_remote.step(), m_remote.readyForPhone(), m_remote.relayReady(),
                                  m_remote.busy(), m_remote.inviteURL().has_value());
    if (m_parts.title)
        m_parts.title->setText(section.title);
    if (m_parts.primary) {
        m_parts.primary->setText(section.primary);
        m_parts.primary->setAccessibleName(section.primary);
        // The primary action is disabled while the connection is busy, so it cannot be started
        // twice.
        m_parts.primary->setEnabled(!m_remote.busy());
    }
    // The QR code is given the link only when one exists; QRCodeView::setValue skips a link equal
    // to the shown one.
    if (m_parts.code && m_remote.inviteURL())
        m_parts.code->setValue(*m_remote.inviteURL());
    if (m_parts.expiry && m_remote.expiresAt())
        m_parts.expiry->setText(
            remoteaccess::expiryLine(*m_remote.expiresAt(), Translator::shared().locale()));
    if (m_parts.busy) {
        m_parts.busy->setVisible(m_remote.busy());
        if (auto *ring = m_parts.busy->findChild<SpinningRing *>())
            ring->setSpinning(m_remote.busy());
    }
    if (m_parts.error) {
        // The message text is replaced only when there is a message; with none the line is hidden
        // and keeps its old text.
        if (const auto &message = m_remote.message())
            m_parts.error->setMessage(*message);
        m_parts.error->setVisible(m_remote.message().has_value());
    }
    if (m_parts.back)
        m_parts.back->setVisible(section.backOffered);
    if (const auto &settings = m_remote.hostSettings()) {
        // The controls show what the host has; setting them sends nothing.
        for (const auto &[box, value] : std::as_const(m_parts.switches))
            if (box && box->isChecked() != value(*settings)) {
                const QSignalBlocker quiet(box);
                box->setChecked(value(*settings));
            }
        if (m_parts.ceilingDefault) {
            const QSignalBlocker quiet(m_parts.ceilingDefault);
            // findData gives -1 for a ceiling not among the items; qMax turns that into the first
            // item.
            m_parts.ceilingDefault->setCurrentIndex(
                qMax(0, m_parts.ceilingDefault->findData(remoteaccess::defaultCeiling(*settings))));
        }
    }
}

QWidget *RemoteWizardView::stepsColumn()
{
    // The column is a child of this view, so deleting it in rebuild takes every row with it.
    auto *panel = new RemoteWizardPanel(&Ink::surface, this);
    panel->setObjectName(QStringLiteral("remoteSteps"));
    panel->setFixedWidth(172);
    auto *column = new QVBoxLayout(panel);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(18);
    column->addWidget(remoteWizardLabel(QStringLiteral("terminal"), QStringLiteral("Razedu CLI"),
                                        TextStyle::headline, ink(&Ink::text), panel));
    column->addWidget(remoteWizardDivider(panel));
    for (const remoteaccess::StepRow &step : remoteaccess::stepRows(m_remote.step())) {
        auto *row = new QWidget(panel);
        // Rows are named remoteStep-N after the step number and carry the current flag as a
        // dynamic property, so each row and its state can be looked up.
        row->setObjectName(QStringLiteral("remoteStep-%1").arg(step.number));
        row->setAccessibleName(step.title);
        row->setProperty("current", step.current);
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(9);
        line->addWidget(new RemoteWizardStepBadge(step.number, step.current, row));
        // Steps other than the current one are muted and of regular weight; no step title wraps.
        auto *title = remoteWizardText(step.title, TextStyle::body, !step.current, row,
                                       step.current ? FontWeight::semibold : FontWeight::regular);
        title->setWordWrap(false);
        line->addWidget(title, 1);
        column->addWidget(row);
    }
    column->addStretch(1);
    // The last line of the column shows a filled check in the success colour when ready for the
    // phone, else an empty circle in muted ink, with the health text.
    const bool ready = m_remote.readyForPhone();
    column->addWidget(remoteWizardLabel(
        ready ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("circle"), m_remote.health(),
        TextStyle::caption, ready ? remoteWizardGreen() : ink(&Ink::muted), panel,
        QStringLiteral("remoteHealth")));
    return panel;
}

QWidget *RemoteWizardView::content()
{
    // The page has no parent here; setWidget in rebuild reparents it into the scroll area and
    // deletes the page before it.
    auto *page = new RemoteWizardPanel(&Ink::paper, nullptr);
    page->setObjectName(QStringLiteral("remoteContent"));
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(26, 26, 26, 26);
    column->setSpacing(16);
    column->addWidget(remoteWizardText(L("远程访问"), TextStyle::caption, true, page, FontWeight::medium));
    column->addWidget(remoteWizardText(L("手机与这台电脑之间端到端加密。电脑同时连着 Cloudflare "
                                         "和香港两条中继，手机自动选更快的一条；中继只转发密文。"),
                                       TextStyle::callout, true, page));
    column->addWidget(remoteWizardDivider(page));
    // The step section comes first, then connection options when the host's settings are known,
    // then the download help while no device is paired.
    addStepSection(column);
    if (const auto &settings = m_remote.hostSettings())
        addConnectionOptions(column, *settings);
    if (m_remote.devices().isEmpty())
        addDownload(column);
    // The running action, the error and "上一步" come and go with the state:
    // apply() shows and hides them.
    auto *busy = new QWidget(page);
    busy->setObjectName(QStringLiteral("remoteBusy"));
    auto *line = new QHBoxLayout(busy);
    line->setContentsMargins(0, 0, 0, 0);
    line->addWidget(new SpinningRing(12, busy));
    line->addWidget(remoteWizardText(L("正在处理…"), TextStyle::callout, true, busy), 1);
    column->addWidget(busy);
    m_parts.busy = busy;
    auto *error = new ErrorLine(QString(), FriendlyError::wording(), page);
    error->setObjectName(QStringLiteral("remoteError"));
    // The error's labels become selectable with the mouse so the message can be copied.
    for (QLabel *label : error->findChildren<QLabel *>())
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(error);
    m_parts.error = error;
    auto *back = remoteWizardPlain(L("上一步"), QStringLiteral("remoteBack"), page);
    // Going back clears the message first and always returns to the host step, from any section.
    connect(back, &QAbstractButton::clicked, this, [this] {
        m_remote.setMessage(std::nullopt);
        m_remote.setStep(RemoteConnection::Step::host);
    });
    column->addWidget(back, 0, Qt::AlignLeft);
    m_parts.back = back;
    column->addStretch(1);
    return page;
}

void RemoteWizardView::addStepSection(QVBoxLayout *column)
{
    QWidget *page = column->parentWidget();
    const auto section =
        remoteaccess::stepSection(m_remote.step(), m_remote.readyForPhone(), m_remote.relayReady(),
                                  m_remote.busy(), m_remote.inviteURL().has_value());
    auto *title = remoteWizardText(section.title, TextStyle::title, false, page, FontWeight::semibold);
    title->setObjectName(QStringLiteral("remoteTitle"));
    column->addWidget(title);
    m_parts.title = title;
    // The primary button is made for every section; each case below connects it to its own action
    // and places it.
    auto *primary = new KitButton(section.primary, ButtonRole::primary, false, false, page);
    primary->setObjectName(QStringLiteral("remotePrimary"));
    primary->setAccessibleName(section.primary);
    primary->setEnabled(!m_remote.busy());
    m_parts.primary = primary;
    // The click handlers capture the connection and workspace pointers, not the view.
    RemoteConnection *remote = &m_remote;
    LocalHostWorkspace *workspace = m_workspace;
    switch (section.section) {
    case remoteaccess::Section::host:
        column->addWidget(
            remoteWizardText(L("使用本机已登录的 Claude CLI。代码和工作目录都保存在这台电脑上。"),
                             TextStyle::body, false, page));
        if (const auto &account = m_remote.accountName())
            column->addWidget(remoteWizardLabel(QStringLiteral("person.crop.circle"), *account,
                                                TextStyle::body, ink(&Ink::text), page,
                                                QStringLiteral("remoteAccount")));
        // In the host section the click advances the host in workspace; run receives a function
        // that makes the task, not a running task.
        connect(primary, &QAbstractButton::clicked, this, [remote, workspace] {
            remote->run([remote, workspace]() -> QCoro::Task<> { return remote->advanceHost(workspace); });
        });
        column->addWidget(primary, 0, Qt::AlignLeft);
        break;
    case remoteaccess::Section::waiting:
        column->addWidget(remoteWizardLabel(QStringLiteral("network"),
                                            L("正在等待{0}连接", m_remote.relayTitle()), TextStyle::body,
                                            ink(&Ink::muted), page, QStringLiteral("remoteWaiting")));
        // The waiting section offers the same action as the host section.
        connect(primary, &QAbstractButton::clicked, this, [remote, workspace] {
            remote->run([remote, workspace]() -> QCoro::Task<> { return remote->advanceHost(workspace); });
        });
        column->addWidget(primary, 0, Qt::AlignLeft);
        break;
    case remoteaccess::Section::ready: {
        auto *computer =
            remoteWizardLabel(QStringLiteral("desktopcomputer"), m_remote.computerName(), TextStyle::body,
                              ink(&Ink::text), page, QStringLiteral("remoteComputer"));
        column->addWidget(computer);
        column->addWidget(remoteWizardLabel(QStringLiteral("checkmark.circle.fill"), m_remote.health(),
                                            TextStyle::callout, remoteWizardGreen(), page));
        addReady(column);
        auto *actions = new QHBoxLayout;
        // In the ready section the primary button asks the connection for a new invite.
        connect(primary, &QAbstractButton::clicked, this,
                [remote] { remote->run([remote]() -> QCoro::Task<> { return remote->generateInvite(); }); });
        actions->addWidget(primary);
        auto *chat = remoteWizardPlain(L("打开对话"), QStringLiteral("openChat"), page);
        // Opening a chat is up to the openChat option; with none set the button does nothing.
        connect(chat, &QAbstractButton::clicked, this, [this] {
            if (m_options.openChat)
                m_options.openChat();
        });
        actions->addWidget(chat);
        actions->addStretch(1);
        column->addLayout(actions);
        if (!m_remote.devices().isEmpty())
            addDevices(column);
        break;
    }
    }
}

void RemoteWizardView::addReady(QVBoxLayout *column)
{
    QWidget *page = column->parentWidget();
    const QDateTime now = Clock::shared().now();
    // With no link to show, as linkShown decides from the link, its expiry and now, only a hint is
    // written; m_parts.code and expiry stay null and apply skips them.
    if (!remoteaccess::linkShown(m_remote.inviteURL(), m_remote.expiresAt(), now)) {
        auto *hint = remoteWizardText(L("在手机上扫描配对码，再确认这台主机。"), TextStyle::body, true, page);
        hint->setObjectName(QStringLiteral("inviteHint"));
        column->addWidget(hint);
        return;
    }
    const QUrl link = *m_remote.inviteURL();
    auto *block = new QWidget(page);
    block->setObjectName(QStringLiteral("inviteBlock"));
    auto *row = new QHBoxLayout(block);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(16);
    // The code shows the link as it is now; apply later hands it any new link through setValue.
    auto *code = new QRCodeView(link, L("限时 iPhone 配对二维码"), block);
    code->setObjectName(QStringLiteral("inviteQRCode"));
    m_parts.code = code;
    row->addWidget(code, 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(10);
    texts->addWidget(remoteWizardText(L("手机头像 → 设置 → 连接其他主机 → 扫描电脑配对码"), TextStyle::body,
                                      false, block));
    auto *expiry =
        remoteWizardText(remoteaccess::expiryLine(*m_remote.expiresAt(), Translator::shared().locale()),
                         TextStyle::caption, true, block);
    expiry->setObjectName(QStringLiteral("inviteExpiry"));
    m_parts.expiry = expiry;
    texts->addWidget(expiry);
    auto *copy = remoteWizardPlain(L("复制配对链接"), QStringLiteral("copyInviteLink"), block);
    // The link of the moment: a new code replaces it in place.
    connect(copy, &QAbstractButton::clicked, this, [this] {
        // The link is read at click time, not when the button was made.
        if (const auto &current = m_remote.inviteURL())
            copyToClipboard(current->toString(QUrl::FullyEncoded), true);
    });
    texts->addWidget(copy, 0, Qt::AlignLeft);
    texts->addStretch(1);
    row->addLayout(texts, 1);
    column->addWidget(block);
}

void RemoteWizardView::addDevices(QVBoxLayout *column)
{
    QWidget *page = column->parentWidget();
    column->addSpacing(4);
    column->addWidget(remoteWizardDivider(page));
    column->addSpacing(4);
    column->addWidget(remoteWizardText(L("已配对的设备"), TextStyle::headline, false, page));
    const QDateTime now = Clock::shared().now();
    // Each device row and its remove button are named after the device id, so the rows can be told
    // apart.
    for (const PairedDevice &device : m_remote.devices()) {
        auto *row = new QWidget(page);
        row->setObjectName(QStringLiteral("device-") + device.id);
        row->setAccessibleName(remoteaccess::deviceTitle(device));
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        auto *icon = new PlainLabel(row);
        icon->setPixmap(Symbols::icon(QStringLiteral("iphone"), ink(&Ink::muted), 18).pixmap(18, 18));
        line->addWidget(icon, 0, Qt::AlignVCenter);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto *name = remoteWizardText(remoteaccess::deviceTitle(device), TextStyle::body, false, row);
        name->setWordWrap(false);
        texts->addWidget(name);
        if (const auto source = remoteaccess::deviceSourceLine(device))
            texts->addWidget(remoteWizardText(*source, TextStyle::caption, true, row));
        texts->addWidget(
            remoteWizardText(remoteaccess::lastUsedLine(device, now), TextStyle::caption, true, row));
        line->addLayout(texts, 1);
        auto *remove = remoteWizardPlain(L("移除"), QStringLiteral("removeDevice-") + device.id, row);
        // The device is captured by value, since the devices list can be replaced before the
        // click.
        connect(remove, &QAbstractButton::clicked, this, [this, device] { askRevoke(device); });
        line->addWidget(remove, 0, Qt::AlignVCenter);
        column->addWidget(row);
    }
    column->addWidget(
        remoteWizardText(L("移除后，这台设备需要重新扫描配对码才能连接。"), TextStyle::caption, true, page));
}

void RemoteWizardView::askRevoke(const PairedDevice &device)
{
    // The device waits in m_revoking until the box finishes; a second box opened before that
    // replaces it.
    m_revoking = device;
    auto *box = new QMessageBox(QMessageBox::Warning, L("移除这台设备？"), L("移除这台设备？"),
                                QMessageBox::NoButton, this);
    box->setObjectName(QStringLiteral("confirmRevoke"));
    box->setInformativeText(L("这台设备会立刻断开，需要重新扫描配对码才能连接。"));
    showPlainly(box);
    // The box deletes itself once it closes.
    box->setAttribute(Qt::WA_DeleteOnClose);
    QPushButton *remove = box->addButton(L("移除设备"), QMessageBox::DestructiveRole);
    remove->setObjectName(QStringLiteral("confirmRevokeDevice"));
    QPushButton *cancel = box->addButton(L("取消"), QMessageBox::RejectRole);
    // Cancel is both the escape and the default button, so Esc or Enter never removes the device.
    box->setEscapeButton(cancel);
    box->setDefaultButton(cancel);
    connect(box, &QMessageBox::finished, this, [this, box, remove] {
        // m_revoking is cleared on every outcome; the revoke runs only when the destructive button
        // was the one clicked and a device was still waiting.
        const auto device = m_revoking;
        m_revoking.reset();
        if (box->clickedButton() != remove || !device)
            return;
        RemoteConnection *remote = &m_remote;
        remote->run([remote, device = *device]() -> QCoro::Task<> { return remote->revoke(device); });
    });
    m_confirmation = box;
    // open() returns at once; the finished handler above does the rest.
    box->open();
}

void RemoteWizardView::addConnectionOptions(QVBoxLayout *column, const HostSettings &settings)
{
    QWidget *page = column->parentWidget();
    column->addSpacing(4);
    column->addWidget(remoteWizardDivider(page));
    column->addSpacing(4);
    column->addWidget(remoteWizardText(L("连接选项"), TextStyle::headline, false, page));
    RemoteConnection *remote = &m_remote;
    // toggle makes a switch that writes its field into the host settings when toggled, and records
    // a getter for the same field in m_parts.switches so apply can bring the box back in line with
    // the host.
    auto toggle = [&](const QString &text, const QString &name, bool on, bool HostSettings::*field) {
        auto *box = remoteWizardSwitch(text, name, on, page);
        connect(box, &QCheckBox::toggled, this, [remote, field](bool value) {
            // The edit function sets only this one field of the settings it is given.
            remote->updateHostSettings([field, value](HostSettings &edited) { edited.*field = value; });
        });
        column->addWidget(box);
        m_parts.switches.append({box, [field](const HostSettings &shown) { return shown.*field; }});
    };
    toggle(L("任务运行时保持电脑唤醒"), QStringLiteral("keepAwakeDuringTasks"), settings.keepAwakeDuringTasks,
           &HostSettings::keepAwakeDuringTasks);
    toggle(L("接电源时保持可达"), QStringLiteral("stayReachableOnPower"), settings.stayReachableOnPower,
           &HostSettings::stayReachableOnPower);
    column->addWidget(remoteWizardText(L("合盖且使用电池时电脑仍会睡眠，这时手机连不上。"),
                                       TextStyle::caption, true, page));
    toggle(L("同一网络下直连"), QStringLiteral("lanDirect"), settings.lanDirect, &HostSettings::lanDirect);
    column->addWidget(remoteWizardText(L("手机和电脑在同一 Wi-Fi 或 Tailscale "
                                         "下时绕过中继，内容仍然端到端加密。开启后电脑会打开一个端口，首次可"
                                         "能出现防火墙提示，手机会询问本地网络权限。"),
                                       TextStyle::caption, true, page));
    // The phone permissions block is added only when phonePermissionsShown allows it for these
    // settings.
    if (remoteaccess::phonePermissionsShown(settings))
        addPhonePermissions(column, settings);
}

void RemoteWizardView::addPhonePermissions(QVBoxLayout *column, const HostSettings &settings)
{
    QWidget *page = column->parentWidget();
    RemoteConnection *remote = &m_remote;
    column->addSpacing(4);
    column->addWidget(remoteWizardDivider(page));
    column->addSpacing(4);
    column->addWidget(remoteWizardText(L("手机权限"), TextStyle::headline, false, page));

    auto *pickerRow = new QHBoxLayout;
    pickerRow->addWidget(remoteWizardText(L("手机默认最多能选"), TextStyle::body, false, page));
    auto *picker = new QComboBox(page);
    picker->setObjectName(QStringLiteral("phoneCeilingDefault"));
    picker->setAccessibleName(L("手机默认最多能选"));
    for (const remoteaccess::Mode &mode : remoteaccess::modes())
        picker->addItem(mode.title, mode.identifier);
    picker->setCurrentIndex(qMax(0, picker->findData(remoteaccess::defaultCeiling(settings))));
    // activated fires only on the user's choice, not on setCurrentIndex, so the updates made by
    // apply send nothing back.
    connect(picker, &QComboBox::activated, this, [remote, picker](int index) {
        const QString chosen = picker->itemData(index).toString();
        remote->updateHostSettings([chosen](HostSettings &edited) { edited.phoneCeilingDefault = chosen; });
    });
    pickerRow->addWidget(picker);
    m_parts.ceilingDefault = picker;
    pickerRow->addStretch(1);
    column->addLayout(pickerRow);
    column->addWidget(remoteWizardText(L("手机选不了比这更宽的权限，主机会拒绝。这台电脑本身不受限。"),
                                       TextStyle::caption, true, page));

    // Each project with its own ceiling gets a row named after ceiling.name, with its path as
    // tooltip and accessible description.
    for (const remoteaccess::CeilingRow &ceiling : remoteaccess::ceilingRows(settings)) {
        auto *row = new QWidget(page);
        row->setObjectName(QStringLiteral("ceiling-") + ceiling.name);
        setPlainToolTip(row, ceiling.path);
        row->setAccessibleName(ceiling.name);
        row->setAccessibleDescription(ceiling.path);
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        auto *name = remoteWizardText(ceiling.name, TextStyle::body, false, row);
        setPlainToolTip(name, ceiling.path);
        line->addWidget(name, 0, Qt::AlignVCenter);
        line->addStretch(1);
        auto *mode = remoteWizardText(ceiling.title, TextStyle::body, true, row);
        mode->setObjectName(QStringLiteral("ceilingMode"));
        mode->setWordWrap(false);
        line->addWidget(mode, 0, Qt::AlignVCenter);
        auto *remove = remoteWizardPlain(L("移除"), QStringLiteral("removeCeiling-") + ceiling.name, row);
        remove->setProperty("path", ceiling.path);
        const QString path = ceiling.path;
        // Removing sends nullopt as the mode for that path, taking the project's own ceiling away.
        connect(remove, &QAbstractButton::clicked, this,
                [remote, path] { remote->setPhoneCeiling(path, std::nullopt); });
        line->addWidget(remove, 0, Qt::AlignVCenter);
        column->addWidget(row);
    }

    auto *perProject = new popupmenus::MenuButton(page);
    perProject->setObjectName(QStringLiteral("ceilingMenu"));
    perProject->setText(L("为一个项目单独设置…"));
    perProject->setAccessibleName(perProject->text());
    perProject->setFont(fonts::styledFont(TextStyle::callout));
    auto *menu = new QMenu(perProject);
    // Each mode's action asks for a folder, then sets that folder's ceiling to the mode.
    for (const remoteaccess::Mode &mode : remoteaccess::modes()) {
        QAction *action = menu->addAction(mode.title);
        action->setObjectName(QStringLiteral("ceilingMode-") + mode.identifier);
        const QString identifier = mode.identifier;
        connect(action, &QAction::triggered, this,
                [this, identifier] { chooseCeilingFolder(QPointer<RemoteWizardView>(this), identifier); });
    }
    popupmenus::attach(perProject, menu);
    column->addWidget(perProject, 0, Qt::AlignLeft);

    auto *lowRisk = remoteWizardSwitch(L("通知上只批低风险"), QStringLiteral("notifyLowRiskOnly"),
                                       remoteaccess::notifyLowRiskOnly(settings), page);
    connect(lowRisk, &QCheckBox::toggled, this, [remote](bool on) {
        remote->updateHostSettings([on](HostSettings &edited) { edited.notifyLowRiskOnly = on; });
    });
    column->addWidget(lowRisk);
    // These two switches read their value through remoteaccess functions instead of a field
    // pointer, in the same pair form apply expects.
    m_parts.switches.append({lowRisk, &remoteaccess::notifyLowRiskOnly});
    auto *toDesktop =
        remoteWizardSwitch(L("允许手机向桌面版的会话发消息"), QStringLiteral("phoneToDesktopSessions"),
                           remoteaccess::phoneToDesktopSessions(settings), page);
    connect(toDesktop, &QCheckBox::toggled, this, [remote](bool on) {
        remote->updateHostSettings([on](HostSettings &edited) { edited.phoneToDesktopSessions = on; });
    });
    column->addWidget(toDesktop);
    m_parts.switches.append({toDesktop, &remoteaccess::phoneToDesktopSessions});
    column->addWidget(remoteWizardText(L("桌面版正开着的会话，权限由桌面版自己决定，上面的上限管不到；手机发"
                                         "进去的每条消息都记在批准记录里。"),
                                       TextStyle::caption, true, page));
    // The approval record button appears only with a local pairing; the pairing is copied into the
    // handler, so a later change does not affect a button already built.
    if (const auto &pairing = m_remote.localPair()) {
        auto *record = remoteWizardPlain(L("查看批准记录…"), QStringLiteral("hostApprovalRecord"), page);
        const Pairing own = *pairing;
        connect(record, &QAbstractButton::clicked, this, [this, own] {
            if (m_options.openApprovalRecord)
                m_options.openApprovalRecord(this, own);
        });
        column->addWidget(record, 0, Qt::AlignLeft);
    }
}

void RemoteWizardView::addDownload(QVBoxLayout *column)
{
    QWidget *page = column->parentWidget();
    // The download page lives on the product's site; without its address
    // there is nothing to point the phone at.
    const auto site = productSiteUrl(QStringLiteral("download/"));
    if (!site)
        return;
    auto *toggle = new QToolButton(page);
    toggle->setObjectName(QStringLiteral("downloadDisclosure"));
    toggle->setText(L("手机上还没有 Razedu CLI？"));
    toggle->setAccessibleName(toggle->text());
    toggle->setCheckable(true);
    // m_downloadOpen belongs to the view, so the disclosure keeps its open state across rebuilds.
    toggle->setChecked(m_downloadOpen);
    toggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    toggle->setArrowType(m_downloadOpen ? Qt::DownArrow : Qt::RightArrow);
    toggle->setAutoRaise(true);
    column->addWidget(toggle, 0, Qt::AlignLeft);
    auto *body = new QWidget(page);
    body->setObjectName(QStringLiteral("downloadBody"));
    auto *row = new QHBoxLayout(body);
    row->setContentsMargins(0, 8, 0, 0);
    row->setSpacing(16);
    auto *code = new QRCodeView(*site, L("iPhone 版下载页二维码"), body);
    code->setObjectName(QStringLiteral("downloadQRCode"));
    row->addWidget(code);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(10);
    texts->addWidget(remoteWizardText(L("用 iPhone 相机扫码打开下载页。装好后回到这里配对。"),
                                      TextStyle::body, false, body));
    // The address and the label are both HTML-escaped before going into the link markup.
    auto *open = new PlainLabel(
        QStringLiteral("<a href=\"%1\">%2</a>")
            .arg(site->toString(QUrl::FullyEncoded).toHtmlEscaped(), L("打开下载页 ↗").toHtmlEscaped()),
        body);
    open->setObjectName(QStringLiteral("openDownloadPage"));
    open->setAccessibleName(L("打开下载页 ↗"));
    open->setOpenExternalLinks(true);
    // The link can be followed by mouse or keyboard, and StrongFocus lets Tab reach it.
    open->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    open->setFocusPolicy(Qt::StrongFocus);
    texts->addWidget(open);
    texts->addStretch(1);
    row->addLayout(texts, 1);
    body->setVisible(m_downloadOpen);
    column->addWidget(body);
    // Toggling only shows or hides the body and turns the arrow; nothing is rebuilt.
    connect(toggle, &QToolButton::toggled, this, [this, toggle, body](bool open) {
        m_downloadOpen = open;
        toggle->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
        body->setVisible(open);
    });
}
