#pragma once

#include <QMainWindow>
#include <functional>

class QLabel;
class RemoteConnection;
class Workspace;

// The remote-access window ("remote", 690 by 530). While it is shown it
// wants a phone invite and runs the automatic setup of this computer; its
// content, the remote-access wizard, comes from the pairing screens. Without
// a wizard the window shows the local host's state as the connection model
// has it.
class RemoteWindow final : public QMainWindow
{
    Q_OBJECT
public:
    using Wizard = std::function<QWidget *(RemoteConnection &, Workspace &)>;

    RemoteWindow(RemoteConnection &remote, Workspace &workspace, const Wizard &wizard,
                 QWidget *parent = nullptr);

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void refresh();
    RemoteConnection &m_remote;
    Workspace &m_workspace;
    QLabel *m_status = nullptr;
};
