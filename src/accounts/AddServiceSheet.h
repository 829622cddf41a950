#pragma once

#include "accounts/core/AddServiceForm.h"
#include "model/Pairing.h"
#include "ui-kit/KitSheet.h"

#include <QPointer>
#include <functional>
#include <qcoro/qcorotask.h>

class ErrorLine;
class KitButton;
class ModelPicks;
class QCheckBox;
class QComboBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QVBoxLayout;
class Chip;
class SpinningRing;

// "添加 API 服务": a vendor (grouped by region) or a custom address, the
// standard, the key, a probe that checks the key and reads the models, the
// models to enable, a name, the consent, and the add.
class AddServiceSheet final : public KitSheet
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AddServiceSheet)
public:
    AddServiceSheet(QList<ModelServicePreset> presets, Pairing client, QWidget *parent = nullptr);
    ~AddServiceSheet() override;

    const AddServiceForm &form() const { return m_form; }
    void choosePreset(const QString &id);
    void chooseStandard(const QString &standard);
    void probe();
    void add();
    // Called once an add went through at the host, also when the sheet
    // closed while it ran: the owner of the list reads it again.
    void setOnAdded(std::function<void()> onAdded) { m_onAdded = std::move(onAdded); }

signals:
    // A service was added; the sheet closes next.
    void added();

protected:
    // A new look draws the header and the checklist again in its colours.
    void refresh() override;

private:
    void apply();
    QWidget *section(const QString &header, QVBoxLayout *&rows, QLabel **footer = nullptr);
    static QCoro::Task<> runProbe(QPointer<AddServiceSheet> self, Pairing client, QJsonObject body);
    static QCoro::Task<> runAdd(QPointer<AddServiceSheet> self, Pairing client, QJsonObject body,
                                std::function<void()> onAdded);

    AddServiceForm m_form;
    Pairing m_client;
    std::function<void()> m_onAdded;
    QWidget *m_sections = nullptr;
    QHBoxLayout *m_header = nullptr;
    QComboBox *m_vendor = nullptr;
    QWidget *m_standards = nullptr;
    QList<Chip *> m_standardChips;
    QLineEdit *m_baseURL = nullptr;
    QLabel *m_address = nullptr;
    QLineEdit *m_name = nullptr;
    QLabel *m_serviceNote = nullptr;
    QWidget *m_keyRow = nullptr;
    QLineEdit *m_key = nullptr;
    KitButton *m_probe = nullptr;
    SpinningRing *m_working = nullptr;
    QLabel *m_probeStatus = nullptr;
    ErrorLine *m_probeFailure = nullptr;
    QWidget *m_models = nullptr;
    KitButton *m_selectAll = nullptr;
    ModelPicks *m_picks = nullptr;
    QLabel *m_modelsFooter = nullptr;
    QCheckBox *m_consent = nullptr;
    QLabel *m_consentText = nullptr;
    QLabel *m_runnerNote = nullptr;
    ErrorLine *m_error = nullptr;
    KitButton *m_add = nullptr;
    KitButton *m_cancel = nullptr;
};
