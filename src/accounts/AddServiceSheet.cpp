/*
 * A dialog that adds a model service at the host. All entered state lives in an AddServiceForm:
 * each edit writes into m_form and then calls apply, which sets every section's visibility, texts
 * and enabled states from the form. probe and add mark the form busy, clear the error, and start
 * coroutines that call HostClient. When a coroutine resumes, it writes the reply or failure back
 * only if the sheet still exists. A successful add calls onAdded, clears the key, emits added and
 * accepts the dialog.
 */
#include "accounts/AddServiceSheet.h"

#include "accounts/ModelServiceParts.h"
#include "accounts/core/ModelServiceRules.h"
#include "feedback/FriendlyError.h"
#include "host-client/HostClient.h"
#include "model/ErrorDescription.h"
#include "text/Localization.h"
#include "ui-kit/Buttons.h"
#include "ui-kit/ErrorLine.h"
#include "ui-kit/Fields.h"
#include "ui-kit/Fonts.h"
#include "ui-kit/InkLabel.h"
#include "ui-kit/SpinningRing.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QStandardItemModel>
#include <QVBoxLayout>

namespace {
// Shared helper for the sheet's wrapped texts, such as section footers and the consent sentence.
QLabel *addSheetText(const QString &text, double size, InkColor Ink::*color, QWidget *parent,
                     FontWeight weight = FontWeight::regular)
{
    QLabel *label = new InkLabel(text, size, weight, color, parent);
    label->setWordWrap(true);
    return label;
}

// Takes every item out of the layout, including stretch spacers. Widgets are scheduled with
// deleteLater and the layout items are deleted at once, so apply can rebuild the header from an
// empty row each time.
void addSheetClear(QLayout *layout)
{
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *widget = item->widget())
            widget->deleteLater();
        delete item;
    }
}
} // namespace

AddServiceSheet::AddServiceSheet(QList<ModelServicePreset> presets, Pairing client, QWidget *parent)
    : KitSheet(L("添加 API 服务"), std::nullopt, QStringLiteral("plus"), 580, true, parent),
      m_form(std::move(presets)), m_client(std::move(client))
{
    setObjectName(QStringLiteral("addModelServiceSheet"));
    setMinimumSize(540, 560);
    resize(580, 640);
    m_sections = new QWidget(this);
    auto *sections = new QVBoxLayout(m_sections);
    sections->setContentsMargins(0, 0, 0, 0);
    sections->setSpacing(18);

    // The service: who, which standard, where, and the name.
    QVBoxLayout *service = nullptr;
    // section hands back the group box's layout through service and creates the footer label
    // stored in m_serviceNote.
    sections->addWidget(section(L("服务"), service, &m_serviceNote));
    auto *headerRow = new QWidget(m_sections);
    m_header = new QHBoxLayout(headerRow);
    m_header->setContentsMargins(0, 0, 0, 0);
    m_header->setSpacing(10);
    service->addWidget(headerRow);
    m_vendor = new QComboBox(m_sections);
    m_vendor->setObjectName(QStringLiteral("modelServiceVendor"));
    m_vendor->setAccessibleName(L("厂商"));
    auto *model = new QStandardItemModel(m_vendor);
    // Heading rows have NoItemFlags, so they cannot be picked, and they carry no id. Preset rows
    // are indented and store the preset id under Qt::UserRole for choosePreset and apply to find.
    for (const auto &[title, members] : m_form.groupedPresets()) {
        auto *heading = new QStandardItem(title);
        heading->setFlags(Qt::NoItemFlags);
        heading->setFont(fonts::styledFont(11.5, FontWeight::semibold));
        model->appendRow(heading);
        for (const ModelServicePreset &each : members) {
            auto *item = new QStandardItem(QStringLiteral("  ") + L(LocalizedText(each.name)));
            item->setData(each.id, Qt::UserRole);
            model->appendRow(item);
        }
    }
    // The custom entry always comes last, after every group.
    auto *custom = new QStandardItem(L("自定义"));
    custom->setData(QStringLiteral("custom"), Qt::UserRole);
    model->appendRow(custom);
    m_vendor->setModel(model);
    // activated fires only on user choice, so apply's setCurrentIndex does not loop back into
    // choosePreset.
    connect(m_vendor, &QComboBox::activated, this,
            [this](int index) { choosePreset(m_vendor->itemData(index, Qt::UserRole).toString()); });
    service->addWidget(new KitField(L("厂商"), m_vendor, std::nullopt, m_sections));
    m_standards = new QWidget(m_sections);
    auto *segments = new QHBoxLayout(m_standards);
    segments->setContentsMargins(0, 0, 0, 0);
    segments->setSpacing(6);
    // Each chip stores its standard in a property, which apply reads to decide whether the chip is
    // visible and active.
    for (const QString &standard : {QStringLiteral("anthropic"), QStringLiteral("openai")}) {
        auto *chip = new Chip(modelservices::standardName(standard), QString(), false, false, m_standards);
        chip->setObjectName(QStringLiteral("modelServiceStandard-") + standard);
        chip->setAccessibleName(modelservices::standardName(standard));
        chip->setProperty("standard", standard);
        connect(chip, &QAbstractButton::clicked, this, [this, standard] { chooseStandard(standard); });
        segments->addWidget(chip);
        m_standardChips.append(chip);
    }
    segments->addStretch(1);
    service->addWidget(new KitField(L("接口标准"), m_standards, std::nullopt, m_sections));
    auto *addressRow = new QWidget(m_sections);
    auto *address = new QVBoxLayout(addressRow);
    address->setContentsMargins(0, 0, 0, 0);
    m_baseURL =
        new TextRoleField(QString(), QString(), true, QStringLiteral("modelServiceBaseURL"), {}, addressRow);
    m_baseURL->setAccessibleName(L("接口地址"));
    // textEdited fires only for user edits, so setting the field from code never writes back into
    // m_form.
    connect(m_baseURL, &QLineEdit::textEdited, this, [this](const QString &text) {
        m_form.baseURL = text;
        apply();
    });
    address->addWidget(m_baseURL);
    // Preset services show the computed address here as selectable text; apply shows the editable
    // base URL field only for a custom service.
    m_address = inkLabel(QString(), fonts::monospace(12), &Ink::muted, addressRow);
    m_address->setObjectName(QStringLiteral("modelServiceAddress"));
    m_address->setTextInteractionFlags(Qt::TextSelectableByMouse);
    address->addWidget(m_address);
    service->addWidget(new KitField(L("接口地址"), addressRow, std::nullopt, m_sections));
    m_name =
        new TextRoleField(L("可留空"), QString(), false, QStringLiteral("modelServiceName"), {}, m_sections);
    m_name->setAccessibleName(L("备注名"));
    connect(m_name, &QLineEdit::textEdited, this, [this](const QString &text) {
        m_form.name = text;
        apply();
    });
    service->addWidget(new KitField(L("备注名"), m_name, std::nullopt, m_sections));

    // The key and the probe.
    QVBoxLayout *keyRows = nullptr;
    sections->addWidget(section(QStringLiteral("API Key"), keyRows));
    m_keyRow = new QWidget(m_sections);
    auto *keyLine = new QVBoxLayout(m_keyRow);
    keyLine->setContentsMargins(0, 0, 0, 0);
    m_key = new TextRoleField(L("粘贴这家的 API Key"), QString(), true, QStringLiteral("modelServiceKey"), {},
                              m_keyRow);
    m_key->setEchoMode(QLineEdit::Password);
    m_key->setAccessibleName(QStringLiteral("API Key"));
    connect(m_key, &QLineEdit::textEdited, this, [this](const QString &text) {
        m_form.key = text;
        apply();
    });
    keyLine->addWidget(m_key);
    keyRows->addWidget(m_keyRow);
    auto *probeRow = new QHBoxLayout;
    m_probe = new KitButton(L("验证并读取模型"), ButtonRole::secondary, true, false, m_sections);
    m_probe->setObjectName(QStringLiteral("probeModelService"));
    m_probe->setAccessibleName(L("验证并读取模型"));
    connect(m_probe, &QAbstractButton::clicked, this, &AddServiceSheet::probe);
    probeRow->addWidget(m_probe);
    // Turns while a probe or the add runs.
    m_working = new SpinningRing(14, m_sections);
    m_working->setObjectName(QStringLiteral("modelServiceWorking"));
    m_working->setAccessibleName(L("正在处理…"));
    m_working->hide();
    probeRow->addWidget(m_working);
    probeRow->addStretch(1);
    m_probeStatus = new InkLabel(QString(), 12, FontWeight::regular, &Ink::muted, m_sections);
    m_probeStatus->setObjectName(QStringLiteral("modelServiceProbeStatus"));
    probeRow->addWidget(m_probeStatus);
    keyRows->addLayout(probeRow);
    // Probe failures get their own line under the key. m_error is used for the failure of the
    // overall add.
    m_probeFailure = new ErrorLine(QString(), FriendlyError::wording(), m_sections);
    m_probeFailure->setObjectName(QStringLiteral("modelServiceProbeFailure"));
    keyRows->addWidget(m_probeFailure);

    // The models to enable.
    QVBoxLayout *modelRows = nullptr;
    // apply keeps the models section hidden until a probe has succeeded.
    m_models = section(L("要启用的模型"), modelRows, &m_modelsFooter);
    m_models->setObjectName(QStringLiteral("modelServiceModels"));
    m_selectAll = new KitButton(L("全选"), ButtonRole::secondary, true, false, m_models);
    m_selectAll->setObjectName(QStringLiteral("modelServiceSelectAll"));
    // toggleAll changes m_form.picked, so the checklist is refreshed before apply redraws the
    // rest.
    connect(m_selectAll, &QAbstractButton::clicked, this, [this] {
        m_form.toggleAll();
        m_picks->refresh();
        apply();
    });
    modelRows->addWidget(m_selectAll, 0, Qt::AlignRight);
    // The binding gives ModelPicks read and write access to the form's listed, picked and filter
    // values. Changing the picks calls apply; changing the filter does not. A typed model name is
    // appended only if it is not yet listed, so duplicates never enter the list.
    ModelPicks::Binding binding{
        [this] { return m_form.listed; },
        [this] { return m_form.picked; },
        [this](QSet<QString> picked) {
            m_form.picked = std::move(picked);
            apply();
        },
        [this] { return m_form.filter; },
        [this](QString filter) { m_form.filter = std::move(filter); },
        [this](QString name) {
            if (!m_form.listed.contains(name))
                m_form.listed.append(name);
        },
    };
    m_picks = new ModelPicks(std::move(binding), false, m_models);
    modelRows->addWidget(m_picks);
    sections->addWidget(m_models);

    // The consent and how the requests run.
    QVBoxLayout *consentRows = nullptr;
    QWidget *consentSection = section(QString(), consentRows, &m_runnerNote);
    auto *consentLine = new QHBoxLayout;
    m_consent = new QCheckBox(consentSection);
    m_consent->setObjectName(QStringLiteral("modelServiceConsent"));
    // toggled also fires when code changes the box. This is how choosePreset's setChecked(false)
    // clears m_form.consent. apply's setChecked with the form's value emits nothing, because the
    // state is unchanged, so the cycle stops there.
    connect(m_consent, &QAbstractButton::toggled, this, [this](bool on) {
        m_form.consent = on;
        apply();
    });
    consentLine->addWidget(m_consent, 0, Qt::AlignTop);
    m_consentText = addSheetText(QString(), 13, &Ink::text, consentSection);
    consentLine->addWidget(m_consentText, 1);
    consentRows->addLayout(consentLine);
    sections->addWidget(consentSection);

    fields()->addWidget(m_sections);
    m_error = new ErrorLine(QString(), FriendlyError::wording(), this);
    m_error->setObjectName(QStringLiteral("addModelServiceError"));
    fields()->addWidget(m_error);

    m_cancel = new KitButton(L("取消"), ButtonRole::secondary);
    m_cancel->setObjectName(QStringLiteral("addModelServiceCancel"));
    m_cancel->setAccessibleName(L("取消"));
    // Cancel rejects the dialog directly, even while a probe or add is still running.
    connect(m_cancel, &QAbstractButton::clicked, this, &QDialog::reject);
    addAction(m_cancel);
    m_add = new KitButton(L("添加"), ButtonRole::primary);
    m_add->setObjectName(QStringLiteral("addModelServiceConfirm"));
    m_add->setAccessibleName(L("添加"));
    connect(m_add, &QAbstractButton::clicked, this, &AddServiceSheet::add);
    addAction(m_add);

    // The form is set up before the first apply, so the opening view is drawn from its state.
    m_form.appear();
    apply();
}

AddServiceSheet::~AddServiceSheet() = default;

// Builds one titled group: an optional header, a GroupBox whose content layout is returned through
// rows, and an optional muted footer label. It parents to m_sections, so it must not run before
// m_sections exists.
QWidget *AddServiceSheet::section(const QString &header, QVBoxLayout *&rows, QLabel **footer)
{
    auto *wrap = new QWidget(m_sections);
    auto *column = new QVBoxLayout(wrap);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    if (!header.isEmpty())
        column->addWidget(new InkLabel(header, 12, FontWeight::semibold, &Ink::muted, wrap));
    auto *box = new GroupBox(wrap);
    rows = box->contentLayout();
    rows->setContentsMargins(14, 12, 14, 12);
    rows->setSpacing(10);
    column->addWidget(box);
    if (footer) {
        *footer = addSheetText(QString(), 11.5, &Ink::muted, wrap);
        column->addWidget(*footer);
    }
    return wrap;
}

void AddServiceSheet::refresh()
{
    KitSheet::refresh();
    // While m_picks is still null, only the base sheet redraws.
    if (m_picks) {
        m_picks->refresh();
        apply();
    }
}

void AddServiceSheet::choosePreset(const QString &id)
{
    // An empty id, as from a heading row, or the preset already chosen changes nothing, so the key
    // and consent survive reselecting the current vendor.
    if (id.isEmpty() || id == m_form.presetID)
        return;
    m_form.choosePreset(id);
    // A new vendor drops the pasted key and the consent. Clearing the field from code does not
    // emit textEdited.
    m_key->clear();
    m_consent->setChecked(false);
    m_picks->refresh();
    apply();
}

void AddServiceSheet::chooseStandard(const QString &standard)
{
    if (standard == m_form.standard)
        return;
    m_form.chooseStandard(standard);
    m_picks->refresh();
    apply();
}

void AddServiceSheet::apply()
{
    const ModelServicePreset *preset = m_form.preset();
    // Without a preset, every section is hidden and only the error line and the add button are
    // updated below.
    m_sections->setVisible(preset != nullptr);
    m_sections->setEnabled(!m_form.busy);
    if (preset) {
        // The header is rebuilt on each apply. The new widgets are created without a parent and
        // addWidget reparents them into the row.
        addSheetClear(m_header);
        m_header->addWidget(new VendorBadge(m_form.presetID, m_form.badgeName(), false, 30));
        QLabel *title = new InkLabel(m_form.title(), 14, FontWeight::semibold, &Ink::text);
        title->setObjectName(QStringLiteral("modelServiceTitle"));
        m_header->addWidget(title);
        if (m_form.showsStandardTag())
            m_header->addWidget(new StandardTag(m_form.standard));
        m_header->addWidget(new InkLabel(modelservices::billingName(preset->isPlan()), 11.5,
                                         FontWeight::regular, &Ink::muted));
        m_header->addStretch(1);
        m_serviceNote->setText(L(LocalizedText(preset->note)));
        // Keeps the combo in step with the form's preset. Heading rows have no id and never match.
        for (int i = 0; i < m_vendor->count(); ++i)
            if (m_vendor->itemData(i, Qt::UserRole).toString() == m_form.presetID)
                m_vendor->setCurrentIndex(i);
        const QStringList offered = m_form.standardsOnOffer();
        // The chips' parent is the whole field row, so the row disappears when fewer than two
        // standards are offered. Otherwise each chip shows only if its standard is offered.
        m_standards->parentWidget()->setVisible(offered.size() >= 2);
        for (Chip *chip : m_standardChips) {
            chip->setVisible(offered.contains(chip->property("standard").toString()));
            chip->setActive(chip->property("standard").toString() == m_form.standard);
        }
        m_baseURL->setVisible(m_form.isCustom());
        m_baseURL->setPlaceholderText(m_form.standard == u"anthropic"
                                          ? QStringLiteral("https://api.example.com/anthropic")
                                          : QStringLiteral("https://api.example.com/v1"));
        m_address->setVisible(!m_form.isCustom());
        m_address->setText(m_form.url());
        m_keyRow->setVisible(!m_form.keyless());
        m_probe->setEnabled(m_form.canProbe());
        m_working->setVisible(m_form.busy);
        const auto status = m_form.probeStatus();
        m_probeStatus->setVisible(status.has_value());
        m_probeStatus->setText(status ? QStringLiteral("✓ ") + *status : QString());
        const auto failure = m_form.probeFailure();
        m_probeFailure->setVisible(failure.has_value());
        if (failure)
            m_probeFailure->setMessage(*failure);
        // The models section appears only after a probe that returned ok.
        const bool models = m_form.probe && m_form.probe->ok;
        m_models->setVisible(models);
        m_selectAll->setVisible(!m_form.listed.isEmpty());
        m_selectAll->setText(m_form.toggleAllText());
        m_selectAll->setAccessibleName(m_form.toggleAllText());
        m_modelsFooter->setText(m_form.modelsFooter());
        // This writes the consent back to the box; it emits toggled only if the box disagreed with
        // the form.
        m_consent->setChecked(m_form.consent);
        m_consentText->setText(m_form.consentText());
        m_consent->setAccessibleName(m_form.consentText());
        m_runnerNote->setText(modelservices::runnerNote(m_form.presetID, m_form.standard));
    }
    m_error->setVisible(m_form.error.has_value());
    if (m_form.error)
        m_error->setMessage(*m_form.error);
    // Set outside the preset block so the add button is also updated when no preset is chosen.
    m_add->setEnabled(m_form.canAdd());
}

void AddServiceSheet::probe()
{
    const auto body = m_form.probeBody();
    // busy blocks a second probe while one is running. A missing body, meaning the form cannot
    // build a request, does nothing.
    if (!body || m_form.busy)
        return;
    m_form.busy = true;
    m_form.error.reset();
    apply();
    // The task is not awaited. The QPointer lets runProbe notice, once it resumes, that the sheet
    // was destroyed in the meantime.
    runProbe(QPointer<AddServiceSheet>(this), m_client, *body);
}

QCoro::Task<> AddServiceSheet::runProbe(QPointer<AddServiceSheet> self, Pairing client, QJsonObject body)
{
    std::optional<ModelServiceProbe> reply;
    std::optional<QString> failure;
    try {
        reply = co_await HostClient(client).probeModelService(std::move(body));
    } catch (...) {
        failure = errorDescription(std::current_exception());
    }
    // If the sheet closed during the request, the result is dropped.
    if (!self)
        co_return;
    if (reply)
        self->m_form.applyProbe(*reply);
    // Assigning the optional also clears any earlier error when the probe succeeded.
    self->m_form.error = failure;
    self->m_form.busy = false;
    // The checklist is refreshed from the updated form before apply redraws the rest.
    self->m_picks->refresh();
    self->apply();
}

void AddServiceSheet::add()
{
    const auto body = m_form.addBody();
    // canAdd is checked again because add is public and can be called without the button.
    if (!body || !m_form.canAdd())
        return;
    m_form.busy = true;
    m_form.error.reset();
    apply();
    // m_onAdded is copied into the coroutine so it can still run after the sheet is gone.
    runAdd(QPointer<AddServiceSheet>(this), m_client, *body, m_onAdded);
}

QCoro::Task<> AddServiceSheet::runAdd(QPointer<AddServiceSheet> self, Pairing client, QJsonObject body,
                                      std::function<void()> onAdded)
{
    std::optional<QString> failure;
    try {
        co_await HostClient(client).addModelService(std::move(body));
    } catch (...) {
        failure = errorDescription(std::current_exception());
    }
    // The host holds the service whether or not the sheet is still open.
    if (!failure && onAdded)
        onAdded();
    if (!self)
        co_return;
    // busy is cleared on both paths: on failure the sections unlock with the error shown, on
    // success just before closing.
    self->m_form.busy = false;
    if (failure) {
        self->m_form.error = failure;
        self->apply();
        co_return;
    }
    // The key leaves the sheet before anyone else hears of the add.
    self->m_form.key.clear();
    // Clearing the field from code does not emit textEdited, so the form's key was cleared
    // separately above.
    self->m_key->clear();
    emit self->added();
    // Accepting closes the sheet only after added has been emitted.
    self->accept();
}
