#pragma once

#include "compose/core/NewProjectRules.h"
#include "model/RelayRouteView.h"
#include "model/SavedHost.h"
#include "ui-kit/KitSheet.h"

#include <QPointer>
#include <functional>
#include <memory>
#include <qcoro/qcorotask.h>

class ErrorLine;
class QAbstractButton;
class QLabel;
class QToolButton;
class KitButton;
class SelectLabel;
class TextRoleField;
class RelayTransport;
class FolderPicker;
class NewProjectPort;
class Workspace;

// The sheet "新建项目": a folder on one of the saved hosts, optionally with a
// new sub-folder below it, is added to that host's project list through the
// workspace; the path the host reports goes to `onAdd`, whose caller closes
// the sheet.
class NewProjectView final : public KitSheet
{
    Q_OBJECT
public:
    // The sheet offers the saved hosts of `workspace` (held weakly), labelled
    // by its relay route table, and adds the folder through `projects`.
    NewProjectView(Workspace &workspace, std::shared_ptr<NewProjectPort> projects, const SavedHost &host,
                   std::function<void(QString)> onAdd, QWidget *parent = nullptr);

    ~NewProjectView() override;

    const QString &hostID() const { return m_hostID; }
    void chooseHost(const QString &id);
    const QString &directory() const { return m_directory; }
    void setDirectory(const QString &directory);
    bool saving() const { return m_saving; }
    const std::optional<QString> &error() const { return m_error; }
    // The folder picker while it is open.
    FolderPicker *picker() const;
    // Starts the request; does nothing while one runs or the input is unusable.
    void add();

signals:
    void addFinished();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void refresh() override;

private:
    QCoro::Task<> runAdd(SavedHost host, QString directory, std::optional<QString> child);
    void browse();
    void apply();
    std::optional<SavedHost> host() const;

    QList<SavedHost> hosts() const;

    QPointer<Workspace> m_workspace;
    const std::shared_ptr<NewProjectPort> m_projects;
    const RelayRouteView m_routes;
    // What the folder picker reads a relayed host's folders through.
    const std::shared_ptr<RelayTransport> m_relay;
    std::function<void(QString)> m_onAdd;
    QString m_hostID;
    QString m_directory;
    bool m_saving = false;
    std::optional<QString> m_error;
    QPointer<FolderPicker> m_picker;

    QToolButton *m_hostButton;
    SelectLabel *m_hostLabel;
    QAbstractButton *m_folderButton;
    TextRoleField *m_name;
    QWidget *m_preview;
    QLabel *m_previewPath;
    ErrorLine *m_errorLine;
    KitButton *m_cancel;
    KitButton *m_confirm;
};
