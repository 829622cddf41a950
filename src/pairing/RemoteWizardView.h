#pragma once

#include "host-service/RemoteConnection.h"
#include "ui-kit/Look.h"

#include <QPointer>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

class ErrorLine;
class KitButton;
class LocalHostWorkspace;
class QCheckBox;
class QComboBox;
class QLabel;
class QRCodeView;
#include <QMessageBox>
class QScrollArea;
class QVBoxLayout;

// The content of the remote-access window: the steps column and a scrolling
// column with the step section (connect this computer, wait for the relay,
// or the pairing code with the paired devices), the connection options and
// the phone permissions. It shows RemoteConnection's state and calls its
// operations; it never talks to a host itself.
class RemoteWizardView final : public KitWidget
{
    Q_OBJECT
public:
    struct Options
    {
        // Brings up the main window ("打开对话").
        std::function<void()> openChat;
        // The folder panel over `parent`'s window: the chosen folder, none
        // when it was cancelled or went with its window. The view may be
        // gone by the time it answers.
        std::function<QCoro::Task<std::optional<QString>>(QWidget *parent)> chooseFolder;
        // Opens the approval record of this computer's own host.
        std::function<void(QWidget *parent, const Pairing &pairing)> openApprovalRecord;
    };

    RemoteWizardView(RemoteConnection &remote, LocalHostWorkspace *workspace, Options options,
                     QWidget *parent = nullptr);
    ~RemoteWizardView() override;

    // The device whose removal awaits confirmation, and the confirmation.
    const std::optional<PairedDevice> &revoking() const { return m_revoking; }
    QMessageBox *revokeConfirmation() const { return m_confirmation; }

    // The default folder panel of the desktop.
    static QCoro::Task<std::optional<QString>> folderPanel(QWidget *parent);

protected:
    void refresh() override;

private:
    // Brings the window up to date: the controls shown take the new values in
    // place, so focus, scroll position and an open menu stay where they are;
    // only a change of what is shown (another step section, devices, rows)
    // builds the content again, keeping the focused control and the scroll
    // position.
    void rebuild();
    // What the content is made of, without the values the controls show.
    QStringList contentShape() const;
    QStringList stepsShape() const;
    // Puts the connection's values into the controls shown.
    void apply();
    QWidget *stepsColumn();
    QWidget *content();
    void addStepSection(QVBoxLayout *column);
    void addReady(QVBoxLayout *column);
    void addDevices(QVBoxLayout *column);
    void addConnectionOptions(QVBoxLayout *column, const HostSettings &settings);
    void addPhonePermissions(QVBoxLayout *column, const HostSettings &settings);
    void addDownload(QVBoxLayout *column);
    void askRevoke(const PairedDevice &device);
    // Asks for a project's folder and gives it the phone ceiling `mode`.
    static QCoro::Task<> chooseCeilingFolder(QPointer<RemoteWizardView> self, QString mode);

    RemoteConnection &m_remote;
    LocalHostWorkspace *m_workspace;
    Options m_options;
    std::optional<PairedDevice> m_revoking;
    QPointer<QMessageBox> m_confirmation;
    QWidget *m_steps = nullptr;
    QScrollArea *m_scroll = nullptr;
    bool m_downloadOpen = false;
    bool m_rebuildQueued = false;
    QStringList m_contentShape;
    QStringList m_stepsShape;
    // The controls whose values follow the connection.
    struct Parts
    {
        QPointer<QLabel> title;
        QPointer<KitButton> primary;
        QPointer<QRCodeView> code;
        QPointer<QLabel> expiry;
        QPointer<QWidget> busy;
        QPointer<ErrorLine> error;
        QPointer<QWidget> back;
        QPointer<QComboBox> ceilingDefault;
        QList<QPair<QPointer<QCheckBox>, std::function<bool(const HostSettings &)>>> switches;
    };
    Parts m_parts;
};
