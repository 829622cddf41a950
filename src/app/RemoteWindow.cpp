/*
 * Shows the remote-access window. Its content is either the wizard the caller supplies or a plain
 * status label, which is rebuilt from the RemoteConnection whenever any of the listed signals
 * fires. Each show asks the connection for an invite and starts monitoring and automatic setup;
 * closing withdraws the invite request. The connection and workspace are held by reference and
 * must outlive the window.
 */
#include "app/RemoteWindow.h"

#include "ui-kit/Look.h"
#include "host-service/RemoteConnection.h"
#include "text/Localization.h"
#include "ui-kit/Fonts.h"
#include "ui-kit/Look.h"
#include "ui-kit/PlainLabel.h"
#include "ui-kit/Surfaces.h"
#include "workspace/Workspace.h"

#include <QCloseEvent>
#include <QLabel>
#include <QVBoxLayout>

RemoteWindow::RemoteWindow(RemoteConnection &remote, Workspace &workspace, const Wizard &wizard,
                           QWidget *parent)
    : QMainWindow(parent), m_remote(remote), m_workspace(workspace)
{
    setObjectName(QStringLiteral("remote"));
    setWindowTitle(L("远程访问"));
    resize(690, 530);
    // With a wizard the constructor returns here: m_status stays null, no signals are connected,
    // and refresh does nothing.
    if (wizard) {
        setCentralWidget(wizard(remote, workspace));
        return;
    }
    auto *page = new KitPage(this);
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(32, 28, 32, 28);
    m_status = new PlainLabel(page);
    m_status->setObjectName(QStringLiteral("remoteStatus"));
    m_status->setWordWrap(true);
    m_status->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_status->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    layout->addWidget(m_status, 1);
    setCentralWidget(page);
    for (auto signal : {&RemoteConnection::localPairChanged, &RemoteConnection::accountNameChanged,
                        &RemoteConnection::inviteChanged, &RemoteConnection::messageChanged,
                        &RemoteConnection::busyChanged, &RemoteConnection::relayChanged,
                        &RemoteConnection::devicesChanged})
        connect(&m_remote, signal, this, &RemoteWindow::refresh);
    refresh();
}

void RemoteWindow::refresh()
{
    if (!m_status)
        return;
    // Lines come in a fixed order, and the optional ones appear only when present. With two paired
    // devices and no account, invite or message, the label reads: the computer's name, its health,
    // the relay title, then the two-device line.
    QStringList lines{m_remote.computerName(), m_remote.health()};
    if (m_remote.accountName())
        lines.append(*m_remote.accountName());
    lines.append(m_remote.relayTitle());
    if (m_remote.inviteURL())
        lines.append(m_remote.inviteURL()->toString());
    if (!m_remote.devices().isEmpty())
        lines.append(L("已配对 {0} 台设备", m_remote.devices().size()));
    if (m_remote.message())
        lines.append(*m_remote.message());
    m_status->setText(lines.join(u'\n'));
    m_status->setFont(fonts::textRoleFont(TextRole::Kind::body));
}

void RemoteWindow::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // This runs on every show, not only the first, so reopening the window asks for an invite
    // again.
    m_remote.setWantsInvite(true);
    m_remote.monitor(&m_workspace);
    m_remote.autoSetup(&m_workspace, true);
}

void RemoteWindow::closeEvent(QCloseEvent *event)
{
    m_remote.setWantsInvite(false);
    QMainWindow::closeEvent(event);
}
