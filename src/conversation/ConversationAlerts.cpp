/*
 * Shows one window-modal message box at a time for whichever confirmation flag is set in the
 * screen state, checked in order: stop-and-send, then the bypass warning, then the reopen warning.
 * redraw runs on every change of the sheets source. A button click runs that alert's action. When
 * the box finishes, its flag is cleared and redraw runs again so the next pending alert can open.
 * The box deletes itself on close, and the QPointer m_alert becomes null with it.
 */
#include "conversation/ConversationAlerts.h"

#include "conversation/ConversationView.h"
#include "platform/Defaults.h"
#include "text/Localization.h"
#include "transcript/ReadingBrowser.h"
#include "ui-kit/PlainLabel.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QPushButton>

ConversationAlerts::ConversationAlerts(ConversationView &screen) : m_screen(screen) {}

void ConversationAlerts::close()
{
    // With no alert open, m_alert is null and the delete does nothing.
    delete m_alert;
}

void ConversationAlerts::connectTo(const ConversationSources &sources)
{
    sources.redrawOn(this, {ConversationSource::sheets}, [this] { redraw(); });
}

void ConversationAlerts::redraw()
{
    // One alert at a time, window-modal; each clears its flag when it closes.
    if (m_alert || !m_screen.isVisible())
        return;
    ConversationScreenState &s = m_screen.state();
    // The handlers capture this QPointer, so a click or close that comes after the alerts object
    // is gone does nothing.
    QPointer<ConversationAlerts> self(this);
    auto *alert = new QMessageBox(&m_screen);
    alert->setWindowModality(Qt::WindowModal);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setIcon(QMessageBox::Warning);
    std::function<void(QAbstractButton *)> chosen;
    std::function<void()> closed;
    if (const auto stopAndSend = s.stopAndSend()) {
        alert->setObjectName(QStringLiteral("stopAndSendAlert"));
        alert->setText(L("停止这一轮并发送？"));
        alert->setInformativeText(
            L("正在执行的这一轮会停下，已经做完的改动会保留。其余排队的消息会暂停，等你继续。"));
        QAbstractButton *confirm = alert->addButton(L("停止并发送"), QMessageBox::DestructiveRole);
        confirm->setObjectName(QStringLiteral("stopAndSendConfirm"));
        alert->addButton(L("取消"), QMessageBox::RejectRole)
            ->setObjectName(QStringLiteral("stopAndSendCancel"));
        // The message and job are copied into the handler, so the send still has them after the
        // flag is cleared on close.
        const ConversationStopAndSend value = *stopAndSend;
        chosen = [self, confirm, value](QAbstractButton *button) {
            if (self && button == confirm)
                self->m_screen.actions().sendNow(value.message, value.job);
        };
        closed = [self] {
            if (self)
                self->m_screen.state().setStopAndSend(std::nullopt);
        };
    } else if (s.showsBypassWarning()) {
        alert->setObjectName(QStringLiteral("bypassWarningAlert"));
        alert->setText(L("桌面版可能扣住这条消息"));
        // clang-format off
        alert->setInformativeText(L("这条会话在 Claude 桌面版里是完全放行，桌面版可能扣住从 Razedu 发去的消息，等你在主机上放行；AI 也会把它看成别的会话发来的，不当成你本人说的。要以你本人的身份说，请用官方遥控。"));
        // clang-format on
        QAbstractButton *send = alert->addButton(L("仍然发送"), QMessageBox::AcceptRole);
        send->setObjectName(QStringLiteral("bypassSendAnyway"));
        QAbstractButton *remote = nullptr;
        // The open-remote button appears only when the editor gives a control URL, and the handler
        // opens that same captured URL.
        const std::optional<QUrl> control = s.editor() ? s.editor()->controlURL() : std::nullopt;
        if (control) {
            remote = alert->addButton(L("打开官方遥控"), QMessageBox::ActionRole);
            remote->setObjectName(QStringLiteral("bypassOpenRemote"));
        }
        alert->addButton(L("取消"), QMessageBox::RejectRole)->setObjectName(QStringLiteral("bypassCancel"));
        chosen = [self, send, remote, control](QAbstractButton *button) {
            if (!self)
                return;
            if (button == send)
                self->m_screen.sending().sendAnyway();
            else if (remote && button == remote && control)
                ReadingBrowser::openWithSystem(*control);
        };
        closed = [self] {
            if (self)
                self->m_screen.state().setShowsBypassWarning(false);
        };
    } else if (s.showingReopenWarning()) {
        alert->setObjectName(QStringLiteral("reopenWarningAlert"));
        alert->setText(L("续接前请注意"));
        // clang-format off
        alert->setInformativeText(L("续接期间请不要在主机的桌面版同时打开这条会话；桌面版里它仍显示已归档，打开后能看到续写内容。续写出来的会话能改文件、跑命令、用你命令行里配置的 MCP，但不能再派子会话、建定时任务；要派活请回主机在桌面版里打开它"));
        // clang-format on
        QAbstractButton *go = alert->addButton(L("了解，继续"), QMessageBox::AcceptRole);
        go->setObjectName(QStringLiteral("reopenContinue"));
        alert->addButton(L("取消"), QMessageBox::RejectRole)->setObjectName(QStringLiteral("reopenCancel"));
        chosen = [self, go](QAbstractButton *button) {
            if (!self || button != go)
                return;
            // Confirming records that the warning has been shown, then starts the reopen.
            Defaults::shared().set(QStringLiteral("desktop.reopenWarningShown"), true);
            self->m_screen.actions().performReopen();
        };
        closed = [self] {
            if (self)
                self->m_screen.state().setShowingReopenWarning(false);
        };
    } else {
        // With no flag set, the unused box is deleted at once and nothing opens.
        delete alert;
        return;
    }
    showPlainly(alert);
    m_alert = alert;
    connect(alert, &QMessageBox::buttonClicked, this, [chosen](QAbstractButton *button) { chosen(button); });
    // m_alert is cleared before redraw, because redraw returns early while an alert is held.
    connect(alert, &QMessageBox::finished, this, [this, closed] {
        // The next alert may open as soon as this one has closed.
        m_alert.clear();
        closed();
        redraw();
    });
    alert->open();
}
