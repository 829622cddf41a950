/*
 * Shows the host pairing and editing form, whose state lives in a child HostPairingForm. The view
 * builds its widgets once, forwards edits and clicks to the form, and on each `changed` signal
 * apply() reads the form's layout to show, hide and enable widgets and to sync the fields. Add
 * mode offers pasting a link with a busy row. Edit mode shows alias, address and token fields, the
 * CLI account note and a removal button. The view blocks closing and Escape while a save runs,
 * grows its window so later lines fit, and asks through message boxes before switching connection
 * or removing the host.
 */
#include "pairing/HostPairingView.h"

#include "feedback/FriendlyError.h"
#include "text/Localization.h"
#include "text/ProductSite.h"
#include "ui-kit/Buttons.h"
#include "ui-kit/ErrorLine.h"
#include "ui-kit/Fields.h"
#include "ui-kit/Fonts.h"
#include "ui-kit/LookMenus.h"
#include "ui-kit/Paint.h"
#include "ui-kit/PlainLabel.h"
#include "ui-kit/SpinningRing.h"
#include "ui-kit/Surfaces.h"
#include "workspace/PreferenceEdits.h"

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QResizeEvent>
#include <QVBoxLayout>
#include <algorithm>

namespace {
// The least the form takes, whatever it shows.
constexpr int kLeastWidth = 450;
// Also the floor that fitHeight never goes below.
constexpr int kLeastHeight = 380;

// A wrapping label with an object name; its text and font are set later, by the caller or by
// refresh.
QLabel *pairingViewLabel(const QString &name, QWidget *parent)
{
    auto *label = new PlainLabel(parent);
    label->setObjectName(name);
    label->setWordWrap(true);
    return label;
}
} // namespace

// The form takes ownership of the operations, the host being edited and the invite; the view reads
// them only through the form.
HostPairingView::HostPairingView(std::shared_ptr<HostPairingOperations> operations,
                                 std::optional<SavedHost> editing, std::optional<RelayInvite> invite,
                                 QWidget *parent)
    : KitWidget(parent),
      m_form(new HostPairingForm(std::move(operations), std::move(editing), std::move(invite), this))
{
    setObjectName(QStringLiteral("hostPairing"));
    // The save's feedback plays while the form is the surface in view.
    hapticScope(this, QStringLiteral("pairing"));
    setMinimumSize(kLeastWidth, kLeastHeight);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 18, 24, 18);
    column->setSpacing(14);

    // The header: on first run the appearance and language menus lead.
    auto *header = new QHBoxLayout;
    m_menus = new QWidget(this);
    auto *menus = new QHBoxLayout(m_menus);
    menus->setContentsMargins(0, 0, 0, 0);
    // Each appearance or language choice is passed to PreferenceEdits::changed with its key and
    // raw value.
    const auto recordEdit = [](const QString &key, const QString &raw) {
        PreferenceEdits::changed(key, raw);
    };
    menus->addWidget(new AppearanceMenu(recordEdit, false, m_menus));
    menus->addWidget(new LanguageMenu(recordEdit, false, m_menus));
    header->addWidget(m_menus);
    m_title = pairingViewLabel(QStringLiteral("hostPairingTitle"), this);
    header->addWidget(m_title, 1);
    column->addLayout(header);

    // Add mode: the paste button.
    m_addSection = new QWidget(this);
    auto *add = new QVBoxLayout(m_addSection);
    add->setContentsMargins(0, 0, 0, 0);
    add->setSpacing(8);
    m_addHeader = pairingViewLabel(QStringLiteral("pairByComputer"), m_addSection);
    add->addWidget(m_addHeader);
    // Left blank here; refresh sets this text and the other wordings, so a language change goes
    // through refresh alone.
    m_paste = new KitButton(QString(), ButtonRole::primary, false, true, m_addSection);
    m_paste->setObjectName(QStringLiteral("pasteLink"));
    connect(m_paste, &QAbstractButton::clicked, this, [this] {
        // The clipboard is read only when the user asks for it.
        paste(QApplication::clipboard()->text());
    });
    add->addWidget(m_paste);
    m_busyRow = new QWidget(m_addSection);
    auto *busy = new QHBoxLayout(m_busyRow);
    busy->setContentsMargins(0, 0, 0, 0);
    // The ring spins only while apply shows the busy row.
    m_ring = new SpinningRing(14, m_busyRow);
    busy->addWidget(m_ring, 0, Qt::AlignVCenter);
    auto *connecting = pairingViewLabel(QStringLiteral("pairingBusy"), m_busyRow);
    connecting->setText(L("连接中"));
    busy->addWidget(connecting, 1, Qt::AlignVCenter);
    add->addWidget(m_busyRow);
    m_addFooter = pairingViewLabel(QStringLiteral("pairByComputerHelp"), m_addSection);
    add->addWidget(m_addFooter);
    column->addWidget(m_addSection);

    // Edit mode: the fields, the CLI account note and the removal.
    m_editSection = new QWidget(this);
    auto *edit = new QVBoxLayout(m_editSection);
    edit->setContentsMargins(0, 0, 0, 0);
    edit->setSpacing(12);
    // Each field under its caption, the caption its buddy.
    const auto captioned = [this, edit](QLineEdit *field) {
        auto *caption = pairingViewLabel(field->objectName() + QStringLiteral("Caption"), m_editSection);
        caption->setBuddy(field);
        auto *group = new QVBoxLayout;
        group->setSpacing(4);
        group->addWidget(caption);
        group->addWidget(field);
        edit->addLayout(group);
        return caption;
    };
    auto *alias = new TextRoleField(L("备注名（可选）"), m_form->alias(), false, QStringLiteral("hostAlias"));
    m_alias = alias;
    // textEdited fires only on the user's typing, not on setText, so apply writing the form's
    // values back does not echo into the form.
    connect(m_alias, &QLineEdit::textEdited, m_form, &HostPairingForm::setAlias);
    m_aliasCaption = captioned(m_alias);
    auto *address =
        new TextRoleField(L("https://主机地址"), m_form->address(), false, QStringLiteral("hostAddress"));
    m_address = address;
    connect(m_address, &QLineEdit::textEdited, m_form, &HostPairingForm::setAddress);
    m_addressCaption = captioned(m_address);
    // Starts empty and masked; apply fills it only when the form's token differs.
    auto *token = new TextRoleField(L("配对口令（留空沿用）"), QString(), false, QStringLiteral("hostToken"));
    m_token = token;
    m_token->setEchoMode(QLineEdit::Password);
    connect(m_token, &QLineEdit::textEdited, m_form, &HostPairingForm::setToken);
    m_tokenCaption = captioned(m_token);
    m_accountHeader = pairingViewLabel(QStringLiteral("cliAccountHeader"), m_editSection);
    edit->addWidget(m_accountHeader);
    m_accountText = pairingViewLabel(QStringLiteral("cliAccountNote"), m_editSection);
    edit->addWidget(m_accountText);
    m_supportedCLIs = pairingViewLabel(QStringLiteral("supportedCLIs"), m_editSection);
    m_supportedCLIs->setOpenExternalLinks(true);
    // Links open in the system browser and can be reached by keyboard as well as mouse.
    m_supportedCLIs->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    m_supportedCLIs->setFocusPolicy(Qt::StrongFocus);
    edit->addWidget(m_supportedCLIs);
    m_remove = new KitButton(QString(), ButtonRole::destructive, false, false, m_editSection);
    m_remove->setObjectName(QStringLiteral("removeHost"));
    connect(m_remove, &QAbstractButton::clicked, this, &HostPairingView::askRemoval);
    edit->addWidget(m_remove, 0, Qt::AlignLeft);
    column->addWidget(m_editSection);

    // Hidden until apply finds an error on the form.
    m_error = new ErrorLine(QString(), FriendlyError::wording(), this);
    m_error->setObjectName(QStringLiteral("hostError"));
    column->addWidget(m_error);
    column->addStretch(1);

    auto *footer = new QHBoxLayout;
    footer->addStretch(1);
    m_cancel = new KitButton(QString(), ButtonRole::secondary, false, false, this);
    m_cancel->setObjectName(QStringLiteral("cancelHost"));
    // Ignored while a save runs.
    connect(m_cancel, &QAbstractButton::clicked, this, [this] {
        if (!m_form->busy())
            emit done();
    });
    footer->addWidget(m_cancel);
    m_save = new KitButton(QString(), ButtonRole::primary, false, false, this);
    m_save->setObjectName(QStringLiteral("saveHost"));
    // The outcome comes back through the form's changed and finished signals.
    connect(m_save, &QAbstractButton::clicked, this, [this] { m_form->startSave(); });
    footer->addWidget(m_save);
    column->addLayout(footer);

    connect(m_form, &HostPairingForm::changed, this, &HostPairingView::apply);
    connect(m_form, &HostPairingForm::finished, this, &HostPairingView::done);
    // The filter catches Escape on the view; the closing refresh sets every text and then calls
    // apply.
    installEventFilter(this);
    refresh();
}

HostPairingView::~HostPairingView() = default;

void HostPairingView::paste(const QString &text)
{
    // An empty clipboard is ignored.
    if (!text.isEmpty())
        m_form->acceptLink(text);
}

void HostPairingView::showEvent(QShowEvent *event)
{
    KitWidget::showEvent(event);
    // Everything below runs on the first show only.
    if (m_appeared)
        return;
    m_appeared = true;
    // A sheet of its own (not the main window, which the form fills on the
    // first run) is held open while a save runs, whoever opened it.
    if (auto *sheet = qobject_cast<QDialog *>(window())) {
        m_frame = sheet;
        sheet->installEventFilter(this);
    }
    // Editing starts in the alias field; adding starts on the paste button.
    if (QWidget *first = m_form->editing() ? static_cast<QWidget *>(m_alias) : m_paste)
        first->setFocus(Qt::OtherFocusReason);
    fitHeight();
    // The form is told it appeared only after focus and height are settled.
    m_form->appeared();
}

void HostPairingView::resizeEvent(QResizeEvent *event)
{
    KitWidget::resizeEvent(event);
    // Another width wraps the notes otherwise.
    fitHeight();
}

// A sheet keeps the size it opened at, and a line the form shows later (the
// error under the fields) would be squeezed in between the fields, their
// captions drawn over them. So the form's least height is what its rows
// need at its width, and a window around it that is shorter than that grows
// to hold it; it never shrinks again by itself.
void HostPairingView::fitHeight()
{
    QLayout *column = layout();
    if (!column || !isVisible())
        return;
    // Activating first makes the sizes current. For example, needing 520 at a height of 450 gives
    // shortBy 70, so a 600-pixel window is resized to 670 with that as its least height.
    column->activate();
    const int needed =
        std::max(kLeastHeight, column->hasHeightForWidth() ? column->totalHeightForWidth(width())
                                                           : column->totalMinimumSize().height());
    // Before the new least height, which resizes the form itself.
    const int shortBy = needed - height();
    // Set only on a change, since setting it resizes the form and leads back here through
    // resizeEvent.
    if (needed != minimumHeight())
        setMinimumHeight(needed);
    QWidget *frame = window();
    // When the view is its own window or already tall enough, only its own least height changes.
    if (frame == this || shortBy <= 0)
        return;
    const int wanted = frame->height() + shortBy;
    // The window's least height is only ever raised.
    frame->setMinimumHeight(std::max(frame->minimumHeight(), wanted));
    frame->resize(frame->width(), wanted);
}

bool HostPairingView::eventFilter(QObject *watched, QEvent *event)
{
    // While a save runs the form cannot be dismissed: not by its sheet's
    // frame, nor from the keyboard.
    if (watched == m_frame && event->type() == QEvent::Close && m_form->busy()) {
        event->ignore();
        return true;
    }
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
        // Escape is consumed whether or not it dismisses; done is emitted only when nothing is
        // busy and the layout shows Cancel.
        if (!m_form->busy() && m_form->layout().cancel)
            emit done();
        return true;
    }
    return KitWidget::eventFilter(watched, event);
}

void HostPairingView::refresh()
{
    // Fonts and colours are reapplied along with the texts, so a look change is followed too.
    m_title->setFont(fonts::styledFont(TextStyle::title3, FontWeight::semibold));
    m_addHeader->setFont(fonts::styledFont(TextStyle::headline));
    m_addHeader->setText(L("通过电脑配对"));
    m_addFooter->setFont(fonts::styledFont(TextStyle::caption));
    m_addFooter->setText(
        L("在主机电脑的托盘菜单打开 Razedu CLI → 远程访问与手机配对，复制配对链接后粘贴到这里。"));
    paint::setTextColor(m_addFooter, color(&Ink::muted));
    m_paste->setText(L("粘贴配对链接"));
    m_paste->setAccessibleName(L("粘贴电脑配对链接"));
    // A screen reader names each field by its caption and reads the
    // placeholder's hint after it.
    const QList<std::pair<QLabel *, QLineEdit *>> captions{
        {m_aliasCaption, m_alias}, {m_addressCaption, m_address}, {m_tokenCaption, m_token}};
    // The placeholder becomes each field's accessible description here. The second loop below
    // names each field only after its caption text is set.
    for (const auto &[caption, field] : captions) {
        caption->setFont(fonts::styledFont(TextStyle::subheadline, FontWeight::semibold));
        paint::setTextColor(caption, color(&Ink::muted));
        field->setAccessibleDescription(field->placeholderText());
    }
    m_aliasCaption->setText(L("备注名"));
    m_addressCaption->setText(L("地址"));
    m_tokenCaption->setText(L("配对口令"));
    for (const auto &[caption, field] : captions)
        field->setAccessibleName(caption->text());
    m_accountHeader->setFont(fonts::styledFont(TextStyle::headline));
    m_accountHeader->setText(L("CLI 账号"));
    m_accountText->setFont(fonts::styledFont(TextStyle::callout));
    m_accountText->setText(L("添加账号或重新授权，请在主机电脑的窗口左下角打开「管理本机 CLI 账号」。"));
    paint::setTextColor(m_accountText, color(&Ink::muted));
    // The site's address may not be configured: then there is no link at all.
    const auto site = productSiteUrl(QStringLiteral("clis/"));
    // The link shows only with a configured site and while editing.
    m_supportedCLIs->setVisible(site.has_value() && m_form->editing().has_value());
    if (site)
        m_supportedCLIs->setText(QStringLiteral("<a href=\"%1\">%2</a>")
                                     .arg(site->toString(QUrl::FullyEncoded).toHtmlEscaped(),
                                          L("支持的 CLI 和接入方法").toHtmlEscaped()));
    m_supportedCLIs->setAccessibleName(L("支持的 CLI 和接入方法"));
    m_remove->setText(L("从此设备移除主机"));
    m_remove->setAccessibleName(m_remove->text());
    m_cancel->setText(L("取消"));
    m_cancel->setAccessibleName(m_cancel->text());
    apply();
}

void HostPairingView::apply()
{
    // The layout decides visibility, except the edit section, which follows whether a host is
    // being edited.
    const hostpairing::Layout layout = m_form->layout();
    m_title->setText(layout.title);
    m_menus->setVisible(layout.appearanceMenus);
    m_addSection->setVisible(layout.pasteSection);
    m_busyRow->setVisible(layout.busyRow);
    m_ring->setSpinning(layout.busyRow);
    m_editSection->setVisible(m_form->editing().has_value());
    m_alias->setVisible(layout.aliasField);
    m_aliasCaption->setVisible(layout.aliasField);
    m_address->setVisible(layout.addressField);
    m_addressCaption->setVisible(layout.addressField);
    // The token field and its caption show together with the address field.
    m_token->setVisible(layout.addressField);
    m_tokenCaption->setVisible(layout.addressField);
    m_remove->setVisible(layout.removeButton);
    m_cancel->setVisible(layout.cancel);
    m_cancel->setEnabled(layout.cancelEnabled);
    m_save->setVisible(layout.save);
    m_save->setEnabled(layout.saveEnabled);
    m_save->setText(layout.saveTitle);
    m_save->setAccessibleName(layout.saveTitle);
    m_paste->setEnabled(true);
    // No field can be edited while a save runs.
    for (QLineEdit *field : {m_alias, m_address, m_token})
        field->setEnabled(!m_form->busy());
    // Fields follow the form where it changed them itself (an exchanged
    // token, a pasted link's address).
    if (m_address->text() != m_form->address())
        m_address->setText(m_form->address());
    if (m_token->text() != m_form->token())
        m_token->setText(m_form->token());
    m_error->setVisible(m_form->error().has_value());
    if (m_form->error())
        m_error->setMessage(*m_form->error());
    // A shown or hidden error changes the height needed, so the fit follows.
    fitHeight();
    // A new switch question is opened only while no switch box is held in m_switchAlert.
    if (m_form->proposedChange() && !m_switchAlert)
        askSwitch();
}

void HostPairingView::askSwitch()
{
    auto *box =
        new QMessageBox(QMessageBox::Question, L("切换连接？"), QString(), QMessageBox::NoButton, this);
    box->setObjectName(QStringLiteral("switchConnection"));
    // Deleted when closed. open() shows it window-modal without blocking, and `finished` sends the
    // form true only when Switch was clicked; Escape picks Cancel.
    box->setAttribute(Qt::WA_DeleteOnClose);
    // The line names a host and a route; it is shown as it is.
    box->setText(m_form->proposedChange()->title);
    showPlainly(box);
    QPushButton *change = box->addButton(L("切换"), QMessageBox::AcceptRole);
    change->setObjectName(QStringLiteral("confirmSwitch"));
    QPushButton *cancel = box->addButton(L("取消"), QMessageBox::RejectRole);
    cancel->setObjectName(QStringLiteral("cancelSwitch"));
    box->setDefaultButton(change);
    box->setEscapeButton(cancel);
    connect(box, &QMessageBox::finished, this,
            [this, box, change] { m_form->answerSwitch(box->clickedButton() == change); });
    m_switchAlert = box;
    box->open();
}

void HostPairingView::askRemoval()
{
    auto *box = new QMessageBox(QMessageBox::Warning, L("移除这台主机的配对？"), L("移除这台主机的配对？"),
                                QMessageBox::NoButton, this);
    box->setObjectName(QStringLiteral("confirmRemoveHost"));
    showPlainly(box);
    box->setAttribute(Qt::WA_DeleteOnClose);
    QPushButton *remove = box->addButton(L("移除主机"), QMessageBox::DestructiveRole);
    remove->setObjectName(QStringLiteral("confirmRemove"));
    QPushButton *cancel = box->addButton(L("取消"), QMessageBox::RejectRole);
    box->setEscapeButton(cancel);
    // Cancel is both default and escape, so Enter does not remove; any ending other than the
    // Remove button leaves the host in place.
    box->setDefaultButton(cancel);
    connect(box, &QMessageBox::finished, this, [this, box, remove] {
        if (box->clickedButton() == remove)
            m_form->removeHost();
    });
    m_removal = box;
    box->open();
}
