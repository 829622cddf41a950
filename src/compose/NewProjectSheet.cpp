/*
 * Builds the "新建项目" sheet: a host menu, a folder field that opens a FolderPicker, an optional
 * new-folder name, a preview of the resulting path, an error line and Cancel and Confirm buttons.
 * Every change funnels into apply(), which rebuilds the widgets' state from m_hostID, m_directory,
 * the name text, m_saving and m_error through the newproject rules; the host, folder and name
 * setters, the workspace's bookChanged, refresh and the request all call it. Confirm or Return
 * calls add(), which checks newproject::destination and starts the runAdd coroutine. runAdd sets
 * m_saving, awaits the port's addProject, then either hands the reported path to onAdd or stores
 * the error, and emits addFinished.
 */
#include "compose/NewProjectSheet.h"

#include "compose/FolderPicker.h"
#include "compose/core/NewProjectPort.h"
#include "feedback/FriendlyError.h"
#include "outbox/HapticOperation.h"
#include "text/Localization.h"
#include "ui-kit/Buttons.h"
#include "ui-kit/ErrorLine.h"
#include "ui-kit/Fields.h"
#include "ui-kit/Fonts.h"
#include "ui-kit/InkLabel.h"
#include "ui-kit/PlainLabel.h"
#include "ui-kit/PopupMenus.h"
#include "ui-kit/Symbols.h"
#include "workspace/Workspace.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QUuid>
#include <QVBoxLayout>
#include <QWidgetAction>

namespace {
// The folder row: drawn as an input field, the folder (or a prompt) and
// "浏览…"; the whole row opens the picker.
class FolderField final : public QAbstractButton
{
public:
    explicit FolderField(QWidget *parent) : QAbstractButton(parent)
    {
        setObjectName(QStringLiteral("projectDirectory"));
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    void setDirectory(const QString &directory)
    {
        m_directory = directory;
        // With no folder chosen, the accessible name is the same prompt that paintEvent draws.
        setAccessibleName(directory.isEmpty() ? L("选择主机目录") : directory);
        setPlainToolTip(this, directory);
        update();
    }
    // Only the 36-pixel height is firm; the Expanding horizontal policy lets the row stretch past
    // 300.
    QSize sizeHint() const override { return {300, 36}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // A disabled field (no host chosen, or a request running) is drawn at 45% opacity
        // throughout.
        painter.setOpacity(isEnabled() ? 1.0 : 0.45);
        QPainterPath shape;
        // The half-pixel inset puts the 1-pixel border on pixel centres, so it is drawn sharp.
        shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 9, 9);
        painter.fillPath(shape, ink(&Ink::composer));
        painter.setPen(QPen(hasFocus() ? ink(&Ink::muted, 0.6) : ink(&Ink::line), 1));
        painter.drawPath(shape);
        // The 15-pixel icon sits 11 pixels from the left, vertically centred: at the usual
        // 36-pixel height its top is (36 - 15) / 2 = 10.5.
        const int side = 15;
        painter.drawPixmap(
            QPointF(11, (height() - side) / 2.0),
            Symbols::pixmap(QStringLiteral("folder"), ink(&Ink::muted), side, devicePixelRatioF()));
        const QFont browseFont = fonts::styledFont(TextStyle::body, FontWeight::medium);
        const QString browse = L("浏览…");
        const qreal browseWidth = QFontMetricsF(browseFont).horizontalAdvance(browse);
        painter.setFont(browseFont);
        painter.setPen(ink(&Ink::accent));
        // The browse label is right-aligned with an 11-pixel margin, so its left edge is width -
        // 11 - browseWidth.
        painter.drawText(QRectF(width() - 11 - browseWidth, 0, browseWidth, height()), Qt::AlignVCenter,
                         browse);
        const bool empty = m_directory.isEmpty();
        const QFont font = fonts::styledFont(TextStyle::body, std::nullopt,
                                             empty ? FontDesign::standard : FontDesign::monospaced);
        painter.setFont(font);
        painter.setPen(empty ? ink(&Ink::muted) : ink(&Ink::text));
        // The path column starts after the icon at 11 + 15 + 8 = 34 and stops 8 pixels before the
        // browse label: at width 300 with a 30-pixel label it is 300 - 34 - 8 - 30 - 11 = 217
        // wide.
        const QRectF text(11 + side + 8, 0, width() - (11 + side + 8) - 8 - browseWidth - 11, height());
        // Eliding on the left keeps the end of a long path visible; the prompt uses the standard
        // design and a real path the monospaced one.
        painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
                         QFontMetricsF(font).elidedText(empty ? L("选择主机目录") : m_directory,
                                                        Qt::ElideLeft, text.width()));
    }

private:
    QString m_directory;
};

// The box that shows where the project will be.
class PreviewBox final : public QWidget
{
public:
    explicit PreviewBox(QWidget *parent) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        // The box is only a filled rounded shape with no border; its contents come from the layout
        // built in the sheet's constructor.
        shape.addRoundedRect(QRectF(rect()), 10, 10);
        painter.fillPath(shape, ink(&Ink::surface));
    }
};

// A disabled widget action can't be highlighted or triggered, so the label acts as a plain heading
// over each host section.
QWidgetAction *sectionHeader(QMenu *menu, const QString &title)
{
    auto *action = new QWidgetAction(menu);
    auto *label =
        inkLabel(title, fonts::styledFont(TextStyle::caption, FontWeight::semibold), &Ink::muted, menu);
    label->setContentsMargins(14, 6, 14, 2);
    action->setDefaultWidget(label);
    action->setEnabled(false);
    return action;
}
} // namespace

// The given host only seeds m_hostID; host() looks the SavedHost up again by id in the workspace's
// current book.
NewProjectView::NewProjectView(Workspace &workspace, std::shared_ptr<NewProjectPort> projects,
                               const SavedHost &host, std::function<void(QString)> onAdd, QWidget *parent)
    : KitSheet(L("新建项目"), L("把主机上的一个文件夹加入项目列表。"), QStringLiteral("folder.badge.plus"),
               520, false, parent),
      m_workspace(&workspace), m_projects(std::move(projects)), m_routes(workspace.routes()),
      m_relay(workspace.relay()), m_onAdd(std::move(onAdd)), m_hostID(host.id())
{
    setObjectName(QStringLiteral("newProject"));

    m_hostButton = new popupmenus::MenuButton(this);
    m_hostButton->setObjectName(QStringLiteral("projectHost"));
    m_hostButton->setFocusPolicy(Qt::StrongFocus);
    m_hostButton->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The style sheet removes the tool button's own frame, padding and menu arrow, so only the
    // SelectLabel inside it shows.
    m_hostButton->setStyleSheet(QStringLiteral("QToolButton{border:none;background:transparent;padding:0}"
                                               "QToolButton::menu-indicator{image:none;width:0}"));
    auto *hostLayout = new QHBoxLayout(m_hostButton);
    hostLayout->setContentsMargins(0, 0, 0, 0);
    m_hostLabel = new SelectLabel(QString(), QStringLiteral("desktopcomputer"), false, m_hostButton);
    // The label lets mouse events through, so a click anywhere on it reaches the button and opens
    // the menu.
    m_hostLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    hostLayout->addWidget(m_hostLabel);
    m_hostButton->setMinimumHeight(m_hostLabel->sizeHint().height());
    auto *hostMenu = new QMenu(m_hostButton);
    hostMenu->setObjectName(QStringLiteral("projectHostMenu"));
    // The menu starts empty; apply() clears and refills it each time it runs.
    popupmenus::attach(m_hostButton, hostMenu);
    fields()->addWidget(new KitField(L("主机"), m_hostButton, std::nullopt, this));

    auto *folder = new FolderField(this);
    m_folderButton = folder;
    connect(m_folderButton, &QAbstractButton::clicked, this, &NewProjectView::browse);
    fields()->addWidget(new KitField(L("位置"), m_folderButton, std::nullopt, this));

    m_name = new TextRoleField(L("例如 my-app"), QString(), false, QStringLiteral("newFolderName"));
    // The filter catches Return before the line edit handles it.
    m_name->installEventFilter(this);
    m_name->setAccessibleName(L("新文件夹名称（可选）"));
    // Each keystroke re-runs apply(), so the preview and the Confirm button follow the name as it
    // is typed.
    connect(m_name, &QLineEdit::textChanged, this, &NewProjectView::apply);
    fields()->addWidget(
        new KitField(L("新文件夹名称（可选）"), m_name,
                     L("名称留空会添加所选目录。填写名称会添加其下的同名文件夹，缺少时创建。"), this));

    m_preview = new PreviewBox(this);
    m_preview->setObjectName(QStringLiteral("projectPreview"));
    auto *previewRow = new QHBoxLayout(m_preview);
    previewRow->setContentsMargins(12, 12, 12, 12);
    previewRow->setSpacing(8);
    auto *arrow = new PlainLabel(m_preview);
    arrow->setPixmap(Symbols::pixmap(QStringLiteral("arrow.turn.down.right"), ink(&Ink::muted), 14));
    previewRow->addWidget(arrow, 0, Qt::AlignTop);
    auto *previewColumn = new QVBoxLayout;
    previewColumn->setSpacing(2);
    previewColumn->addWidget(inkLabel(L("将添加到项目列表"), fonts::textRoleFont(TextRole::Kind::metadata),
                                      &Ink::muted, m_preview));
    m_previewPath =
        inkLabel(QString(), fonts::styledFont(TextStyle::callout, std::nullopt, FontDesign::monospaced),
                 &Ink::text, m_preview);
    m_previewPath->setObjectName(QStringLiteral("projectDestination"));
    m_previewPath->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_previewPath->setWordWrap(true);
    previewColumn->addWidget(m_previewPath);
    previewRow->addLayout(previewColumn, 1);
    fields()->addWidget(m_preview);

    m_errorLine = new ErrorLine(QString(), FriendlyError::wording(), this);
    m_errorLine->setObjectName(QStringLiteral("projectError"));
    fields()->addWidget(m_errorLine);

    m_cancel = new KitButton(L("取消"), ButtonRole::secondary, false, false, this);
    m_cancel->setObjectName(QStringLiteral("cancelProject"));
    m_cancel->setAccessibleName(L("取消"));
    // A cancel click during a request is ignored, even though apply() also disables the button
    // then.
    connect(m_cancel, &QAbstractButton::clicked, this, [this] {
        if (!m_saving)
            reject();
    });
    addAction(m_cancel);
    m_confirm = new KitButton(L("确认添加"), ButtonRole::primary, false, false, this);
    m_confirm->setObjectName(QStringLiteral("confirmProject"));
    connect(m_confirm, &QAbstractButton::clicked, this, &NewProjectView::add);
    addAction(m_confirm);

    // A change in the saved hosts can add or remove options, or take away the chosen host.
    connect(&workspace, &Workspace::bookChanged, this, [this] { apply(); });
    apply();
}

NewProjectView::~NewProjectView() = default;

QList<SavedHost> NewProjectView::hosts() const
{
    // m_workspace is a QPointer: once the workspace is gone the list is empty, so host() finds
    // nothing and Confirm stays disabled.
    return m_workspace ? m_workspace->book().hosts : QList<SavedHost>();
}

FolderPicker *NewProjectView::picker() const
{
    return m_picker;
}

std::optional<SavedHost> NewProjectView::host() const
{
    return newproject::chosenHost(hosts(), m_hostID);
}

void NewProjectView::chooseHost(const QString &id)
{
    // Re-choosing the current host returns early and keeps the folder.
    if (id == m_hostID)
        return;
    // The folder belonged to the previous host; the typed name stays.
    m_hostID = id;
    m_directory.clear();
    m_error.reset();
    apply();
}

void NewProjectView::setDirectory(const QString &directory)
{
    m_directory = directory;
    apply();
}

void NewProjectView::browse()
{
    const auto chosen = host();
    // Without a resolvable host there is nothing to browse; during a request the folder must not
    // change.
    if (!chosen || m_saving)
        return;
    // The picker can report a path after the sheet is gone, so the callback goes through a guarded
    // pointer.
    QPointer<NewProjectView> self(this);
    m_picker = new FolderPicker(
        *chosen, m_relay, {}, m_directory, true,
        [self](QString path) {
            if (self)
                self->setDirectory(path);
        },
        this);
    // The picker deletes itself on close, and the QPointer m_picker then reads null, so picker()
    // returns it only while it is open.
    m_picker->setAttribute(Qt::WA_DeleteOnClose);
    m_picker->open();
}

void NewProjectView::add()
{
    const auto chosen = host();
    if (m_saving || !chosen)
        return;
    // An empty destination means the input is unusable; this matches the disabled Confirm button
    // and also catches Return.
    const auto destination = newproject::destination(m_directory, m_name->text());
    if (!destination)
        return;
    // The task is not awaited. A QCoro task runs at once up to its first suspension, and its
    // by-value arguments are copies of the current folder and child.
    runAdd(*chosen, m_directory, newproject::child(m_name->text()));
}

QCoro::Task<> NewProjectView::runAdd(SavedHost host, QString directory, std::optional<QString> child)
{
    QPointer<NewProjectView> self(this);
    // The operation gets a fresh UUID and is closed with finish or fail depending on the outcome.
    const HapticOperation operation(QUuid::createUuid().toString(QUuid::WithoutBraces), true);
    // The saving state is shown before the wait, so every control is locked for the whole request.
    m_saving = true;
    m_error.reset();
    apply();
    std::optional<QString> added;
    std::exception_ptr failure;
    try {
        added = co_await m_projects->addProject(host, directory, child);
    } catch (...) {
        failure = std::current_exception();
    }
    // If the sheet was destroyed during the wait, no member may be touched, so the coroutine ends
    // here.
    if (!self)
        co_return;
    // An empty result without an exception also takes the error branch, with a null failure.
    if (added) {
        operation.finish();
        // Saving is cleared before onAdd runs, because the caller of onAdd closes the sheet.
        m_saving = false;
        apply();
        if (m_onAdd)
            m_onAdd(*added);
    } else {
        m_error = failureDescription(failure);
        operation.fail(failure);
        m_saving = false;
        apply();
    }
    // onAdd may have destroyed the sheet, so the guard is checked again before emitting.
    if (self)
        emit addFinished();
}

bool NewProjectView::eventFilter(QObject *watched, QEvent *event)
{
    // Return in the name field starts the add once; it does not travel on.
    if (watched == m_name && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // Consuming the event keeps it from also reaching the sheet's keyPressEvent, which
            // would call add a second time.
            add();
            return true;
        }
    }
    return KitSheet::eventFilter(watched, event);
}

void NewProjectView::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        add();
        return;
    }
    // Escape during a request is swallowed, so KitSheet never sees it.
    if (event->key() == Qt::Key_Escape && m_saving)
        return;
    KitSheet::keyPressEvent(event);
}

void NewProjectView::refresh()
{
    KitSheet::refresh();
    apply();
}

void NewProjectView::apply()
{
    const auto chosen = host();
    m_hostLabel->setText(chosen ? chosen->accountTitle() : L("选择主机"), !chosen);
    m_hostButton->setAccessibleName(chosen ? chosen->accountTitle() : L("选择主机"));
    QMenu *menu = popupmenus::attached(m_hostButton);
    // QMenu::clear deletes the actions the menu owns, including the section headers parented to
    // it, before the menu is refilled.
    menu->clear();
    QPointer<NewProjectView> self(this);
    for (const newproject::HostSection &section : newproject::hostOptions(hosts(), m_hostID, m_routes)) {
        menu->addAction(sectionHeader(menu, section.title));
        for (const newproject::HostOption &option : section.options) {
            QAction *action = menu->addAction(option.label);
            action->setObjectName(QStringLiteral("projectHostOption-") + option.id);
            // Only the checked option is made checkable, so the other options show no check state.
            action->setCheckable(option.checked);
            action->setChecked(option.checked);
            const QString id = option.id;
            // Later, not inside the signal: choosing rebuilds this menu.
            connect(
                action, &QAction::triggered, this,
                [self, id] {
                    if (self)
                        self->chooseHost(id);
                },
                Qt::QueuedConnection);
        }
    }

    // m_folderButton is always created as a FolderField in the constructor.
    static_cast<FolderField *>(m_folderButton)->setDirectory(m_directory);
    m_folderButton->setEnabled(chosen.has_value());
    const auto destination = newproject::destination(m_directory, m_name->text());
    m_preview->setVisible(destination.has_value());
    m_previewPath->setText(destination.value_or(QString()));
    m_errorLine->setVisible(m_error.has_value());
    m_errorLine->setMessage(m_error.value_or(QString()));
    m_confirm->setText(m_saving ? L("添加中") : L("确认添加"));
    m_confirm->setAccessibleName(m_confirm->text());
    // Confirm needs all three: no request running, a usable destination and a resolved host.
    m_confirm->setEnabled(!m_saving && destination && chosen);
    // While the request runs the whole sheet waits.
    for (QWidget *control : {static_cast<QWidget *>(m_hostButton), static_cast<QWidget *>(m_name),
                             static_cast<QWidget *>(m_cancel)})
        control->setEnabled(!m_saving);
    // Comes after the host check above, so a running request overrides it.
    if (m_saving)
        m_folderButton->setEnabled(false);
    // The sheet grows and shrinks with the preview and the error, once the
    // rows have taken their new sizes.
    QMetaObject::invokeMethod(
        this, [this] { adjustSize(); }, Qt::QueuedConnection);
}
