#pragma once

#include "ui-kit/KitSheet.h"

struct ModelService;
class ModelServices;
class QVBoxLayout;
class RemoteConnection;
class Workspace;

// "API 模型": the API model services of this computer's host server, each
// with its vendor, standard, billing and enabled models and a switch; the
// add sheet and the editor open from here. It works on this computer's host
// whichever host the window shows.
class ModelServicesSheet final : public KitSheet
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ModelServicesSheet)
public:
    ModelServicesSheet(Workspace &workspace, RemoteConnection &remote, QWidget *parent = nullptr);
    ~ModelServicesSheet() override;

    ModelServices &services() const { return *m_services; }
    // The add sheet or the editor while one is open.
    KitSheet *presented() const { return m_presented; }
    void openAdd();
    void openEditor(const ModelService &service);

protected:
    void refresh() override;

private:
    void rebuild();
    QWidget *serviceList();
    QWidget *serviceRow(const ModelService &service, QWidget *parent);
    QWidget *emptyState();
    QWidget *errorState();
    QWidget *connecting();
    void present(KitSheet *sheet);

    ModelServices *m_services;
    QVBoxLayout *m_body;
    QWidget *m_content = nullptr;
    KitSheet *m_presented = nullptr;
};
