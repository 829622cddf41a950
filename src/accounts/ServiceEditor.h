#pragma once

#include "accounts/core/ServiceEditorForm.h"
#include "model/Pairing.h"
#include "ui-kit/KitSheet.h"

#include <QPointer>
#include <functional>
#include <qcoro/qcorotask.h>

class ErrorLine;
class HostClient;
class KitButton;
class ModelPicks;
class QLabel;
class QLineEdit;

// One API model service: its name, a new key, the enabled models (read
// again from the vendor on request), what thinking means for it, and its
// removal.
class ServiceEditor final : public KitSheet
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ServiceEditor)
public:
    ServiceEditor(ModelService service, Pairing client, QWidget *parent = nullptr);
    ~ServiceEditor() override;

    const ServiceEditorForm &form() const { return m_form; }
    void save();
    void readModelsAgain();
    // Asks first; only the confirmation's "移除" removes.
    void askToRemove();
    void remove();
    // Called once a change or the removal went through at the host, also
    // when the sheet closed while it ran: the owner of the list reads it again.
    void setOnSaved(std::function<void()> onSaved) { m_onSaved = std::move(onSaved); }

signals:
    // A change or the removal went through; the sheet closes next.
    void saved();

protected:
    void refresh() override;

private:
    void apply();
    using Work = std::function<QCoro::Task<>(HostClient client)>;
    // `changesList`: the work changes the host's list of services.
    void run(Work work, std::function<void()> done, bool changesList = false);
    static QCoro::Task<> runWork(QPointer<ServiceEditor> self, Pairing client, Work work,
                                 std::function<void()> done, std::function<void()> changed);

    ServiceEditorForm m_form;
    Pairing m_client;
    std::function<void()> m_onSaved;
    QWidget *m_sections = nullptr;
    QLineEdit *m_name = nullptr;
    QLineEdit *m_key = nullptr;
    KitButton *m_refresh = nullptr;
    ModelPicks *m_picks = nullptr;
    QLabel *m_note = nullptr;
    QLabel *m_summary = nullptr;
    ErrorLine *m_error = nullptr;
    KitButton *m_save = nullptr;
};
