/*
 * Edits one model service in a sheet whose widgets all write into the form object `m_form`,
 * redrawn by `apply`. Each user edit updates a form field and calls `apply`, which derives enabled
 * states, the note, summary, error line and Save button from the form. Host work (saving,
 * re-reading models, removal) goes through `run`, which refuses while busy, marks the form busy
 * and starts `runWork`. That coroutine talks to the host through a client made from the stored
 * pairing, calls the owner's `onSaved` after list-changing work, and then, if the sheet still
 * exists, clears busy, records any error and calls the step's `done`.
 */
#include "accounts/ServiceEditor.h"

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
#include "ui-kit/PlainLabel.h"
#include "ui-kit/Symbols.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// Every editor text wraps, so long vendor notes and warnings grow downward instead of widening the
// sheet.
QLabel *editorText(const QString &text, double size, InkColor Ink::*color, QWidget *parent,
                   FontWeight weight = FontWeight::regular)
{
    QLabel *label = new InkLabel(text, size, weight, color, parent);
    label->setWordWrap(true);
    return label;
}

QString editorRemovalNote()
{
    return L("钥匙串里的 API Key 会删除，已有的对话记录保留在这台电脑上。");
}
} // namespace

ServiceEditor::ServiceEditor(ModelService service, Pairing client, QWidget *parent)
    : KitSheet(service.name, std::nullopt, std::nullopt, 560, true, parent), m_form(std::move(service)),
      m_client(std::move(client))
{
    setObjectName(QStringLiteral("modelServiceEditor"));
    setMinimumSize(520, 540);
    resize(560, 620);
    const ModelService &stored = m_form.service;
    m_sections = new QWidget(this);
    auto *sections = new QVBoxLayout(m_sections);
    sections->setContentsMargins(0, 0, 0, 0);
    sections->setSpacing(18);
    // Each section is a column holding an optional header row and a group box; it returns the
    // box's inner layout for rows and the outer column for lines under the box.
    // `section(QString())` with no trailing widget gets no header row.
    auto section = [this, sections](const QString &header, QWidget *headerTrailing = nullptr) {
        auto *wrap = new QWidget(m_sections);
        auto *column = new QVBoxLayout(wrap);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(6);
        if (!header.isEmpty() || headerTrailing) {
            auto *line = new QHBoxLayout;
            line->addWidget(new InkLabel(header, 12, FontWeight::semibold, &Ink::muted, wrap));
            line->addStretch(1);
            if (headerTrailing) {
                // Reparented so a widget made without a parent, such as `m_refresh`, ends up in
                // the header row it is shown in.
                headerTrailing->setParent(wrap);
                line->addWidget(headerTrailing);
            }
            column->addLayout(line);
        }
        auto *box = new GroupBox(wrap);
        box->contentLayout()->setContentsMargins(14, 12, 14, 12);
        box->contentLayout()->setSpacing(10);
        column->addWidget(box);
        sections->addWidget(wrap);
        return std::pair<QVBoxLayout *, QVBoxLayout *>{box->contentLayout(), column};
    };

    // Who and where.
    auto [identity, identityColumn] = section(QString());
    // Both names of the structured binding must exist, so the unused column is marked.
    Q_UNUSED(identityColumn);
    auto *who = new QHBoxLayout;
    who->setSpacing(10);
    who->addWidget(new VendorBadge(stored.preset, stored.presetName, false, 30, m_sections));
    auto *whoTexts = new QVBoxLayout;
    whoTexts->setSpacing(2);
    whoTexts->addWidget(new InkLabel(stored.presetName, 14, FontWeight::semibold, &Ink::text, m_sections));
    auto *tags = new QHBoxLayout;
    tags->setSpacing(6);
    tags->addWidget(new StandardTag(stored.standard, m_sections));
    tags->addWidget(new InkLabel(modelservices::billingName(stored.isPlan()), 11.5, FontWeight::regular,
                                 &Ink::muted, m_sections));
    tags->addStretch(1);
    whoTexts->addLayout(tags);
    who->addLayout(whoTexts, 1);
    identity->addLayout(who);
    QLabel *address = inkLabel(stored.baseUrl, fonts::monospace(12), &Ink::muted, m_sections);
    address->setObjectName(QStringLiteral("modelServiceAddress"));
    address->setTextInteractionFlags(Qt::TextSelectableByMouse);
    identity->addWidget(new KitField(L("接口地址"), address, std::nullopt, m_sections));
    m_name =
        new TextRoleField(QString(), m_form.name, false, QStringLiteral("modelServiceName"), {}, m_sections);
    m_name->setAccessibleName(L("备注名"));
    // `textEdited` fires only on user typing, so programmatic changes to the field do not write
    // back into the form.
    connect(m_name, &QLineEdit::textEdited, this, [this](const QString &text) {
        m_form.name = text;
        apply();
    });
    identity->addWidget(new KitField(L("备注名"), m_name, std::nullopt, m_sections));

    // A new key; without one the host keeps the stored key.
    auto [keyRows, keyColumn] = section(QStringLiteral("API Key"));
    Q_UNUSED(keyColumn);
    // The key field starts empty; an empty key is what the section comment means by keeping the
    // stored key.
    m_key = new TextRoleField(L("不换就留空"), QString(), true, QStringLiteral("modelServiceKey"), {},
                              m_sections);
    m_key->setEchoMode(QLineEdit::Password);
    m_key->setAccessibleName(L("新的 API Key"));
    connect(m_key, &QLineEdit::textEdited, this, [this](const QString &text) {
        m_form.key = text;
        apply();
    });
    keyRows->addWidget(new KitField(L("新的 API Key"), m_key, std::nullopt, m_sections));
    // The warning is built only when the stored service has no key.
    if (!stored.hasKey) {
        auto *warning = new QWidget(m_sections);
        warning->setObjectName(QStringLiteral("modelServiceNoKey"));
        auto *line = new QHBoxLayout(warning);
        line->setContentsMargins(0, 0, 0, 0);
        auto *icon = new PlainLabel(warning);
        icon->setPixmap(
            Symbols::icon(QStringLiteral("exclamationmark.triangle"), ink(&Ink::danger), 14).pixmap(14, 14));
        line->addWidget(icon, 0, Qt::AlignTop);
        line->addWidget(
            editorText(L("钥匙串里没有这项服务的 API Key，请换一个 Key。"), 12, &Ink::danger, warning), 1);
        keyRows->addWidget(warning);
    }

    // The models.
    m_refresh = new KitButton(L("重新读取模型"), ButtonRole::secondary, true);
    m_refresh->setObjectName(QStringLiteral("modelServiceReadAgain"));
    m_refresh->setAccessibleName(L("重新读取模型"));
    connect(m_refresh, &QAbstractButton::clicked, this, &ServiceEditor::readModelsAgain);
    auto [modelRows, modelColumn] = section(L("模型"), m_refresh);
    // The picker reads and writes the form through these closures; changing the picked set calls
    // `apply` because it can change `canSave`, while the filter setter does not.
    ModelPicks::Binding binding{
        [this] { return m_form.known; },
        [this] { return m_form.picked; },
        [this](QSet<QString> picked) {
            m_form.picked = std::move(picked);
            apply();
        },
        [this] { return m_form.filter; },
        [this](QString filter) { m_form.filter = std::move(filter); },
        [this](QString name) { m_form.addTyped(name); },
    };
    m_picks = new ModelPicks(std::move(binding), true, m_sections);
    modelRows->addWidget(m_picks);
    // Both labels start empty; `apply` fills the note and summary from the form.
    m_note = editorText(QString(), 11.5, &Ink::muted, m_sections);
    m_note->setObjectName(QStringLiteral("modelServiceNote"));
    modelColumn->addWidget(m_note);
    m_summary = editorText(QString(), 11.5, &Ink::muted, m_sections);
    m_summary->setObjectName(QStringLiteral("modelServiceSummary"));
    modelColumn->addWidget(m_summary);

    // Thinking: said, not switched.
    auto [thinking, thinkingColumn] = section(L("思考模式"));
    Q_UNUSED(thinkingColumn);
    // The thinking text is read once here and is not updated by `apply`.
    QLabel *thinkingText = editorText(m_form.thinkingText(), 12.5, &Ink::muted, m_sections);
    thinkingText->setObjectName(QStringLiteral("modelServiceThinking"));
    thinking->addWidget(thinkingText);

    // Removal, after a question.
    auto [removal, removalColumn] = section(QString());
    auto *remove = new KitButton(L("移除这个服务…"), ButtonRole::destructive, false, false, m_sections);
    remove->setObjectName(QStringLiteral("removeModelService"));
    remove->setAccessibleName(L("移除这个服务…"));
    connect(remove, &QAbstractButton::clicked, this, &ServiceEditor::askToRemove);
    removal->addWidget(remove, 0, Qt::AlignLeft);
    removalColumn->addWidget(editorText(editorRemovalNote(), 11.5, &Ink::muted, m_sections));

    fields()->addWidget(m_sections);
    m_error = new ErrorLine(QString(), FriendlyError::wording(), this);
    m_error->setObjectName(QStringLiteral("modelServiceEditorError"));
    fields()->addWidget(m_error);

    auto *cancel = new KitButton(L("取消"), ButtonRole::secondary);
    cancel->setObjectName(QStringLiteral("modelServiceEditorCancel"));
    cancel->setAccessibleName(L("取消"));
    connect(cancel, &QAbstractButton::clicked, this, &QDialog::reject);
    addAction(cancel);
    m_save = new KitButton(L("保存"), ButtonRole::primary);
    m_save->setObjectName(QStringLiteral("modelServiceSave"));
    m_save->setAccessibleName(L("保存"));
    connect(m_save, &QAbstractButton::clicked, this, &ServiceEditor::save);
    addAction(m_save);
    // Runs last because `apply` dereferences every widget pointer set above.
    apply();
}

ServiceEditor::~ServiceEditor() = default;

void ServiceEditor::refresh()
{
    KitSheet::refresh();
    // `m_picks` stays null until the constructor has built it.
    if (m_picks)
        m_picks->refresh();
}

void ServiceEditor::apply()
{
    // While busy the sections and the refresh button take no input; Save follows `canSave` below.
    m_sections->setEnabled(!m_form.busy);
    m_refresh->setEnabled(!m_form.busy);
    m_note->setVisible(m_form.note.has_value());
    m_note->setText(m_form.note.value_or(QString()));
    m_summary->setText(m_form.summary());
    m_error->setVisible(m_form.error.has_value());
    if (m_form.error)
        m_error->setMessage(*m_form.error);
    m_save->setEnabled(m_form.canSave());
}

void ServiceEditor::run(Work work, std::function<void()> done, bool changesList)
{
    // A second request while one runs is dropped, not queued.
    if (m_form.busy)
        return;
    m_form.busy = true;
    // The previous error is cleared before a new attempt so the line disappears while it runs.
    m_form.error.reset();
    apply();
    // The `onSaved` callback is picked now; work that leaves the list unchanged gets an empty
    // function.
    runWork(QPointer<ServiceEditor>(this), m_client, std::move(work), std::move(done),
            changesList ? m_onSaved : std::function<void()>());
}

QCoro::Task<> ServiceEditor::runWork(QPointer<ServiceEditor> self, Pairing client, Work work,
                                     std::function<void()> done, std::function<void()> changed)
{
    std::optional<QString> failure;
    try {
        co_await work(HostClient(client));
    } catch (...) {
        failure = errorDescription(std::current_exception());
    }
    // The host holds the change whether or not the sheet is still open.
    if (!failure && changed)
        changed();
    if (!self)
        co_return;
    self->m_form.busy = false;
    self->m_form.error = failure;
    // `done` runs only on success; it may close the sheet, so `self` is checked again below.
    if (!failure && done)
        done();
    if (self)
        self->apply();
}

void ServiceEditor::save()
{
    if (!m_form.canSave())
        return;
    // The id and body are copied now so the request does not read the form while it is awaited.
    const QString id = m_form.service.id;
    const QJsonObject body = m_form.saveBody();
    run([id, body](HostClient client) -> QCoro::Task<> { co_await client.changeModelService(id, body); },
        [this] {
            // `clear()` does not emit `textEdited`, so the form's key has to be cleared separately
            // from the field.
            m_form.key.clear();
            m_key->clear();
            emit saved();
            accept();
        },
        true);
}

void ServiceEditor::readModelsAgain()
{
    const QString id = m_form.service.id;
    // Shared between the work, which stores the probe result, and `done`, which reads it after
    // success.
    auto reply = std::make_shared<std::optional<ModelServiceProbe>>();
    QJsonObject body;
    body.insert(QStringLiteral("service"), id);
    run([body,
         reply](HostClient client) -> QCoro::Task<> { *reply = co_await client.probeModelService(body); },
        [this, reply] {
            // The form is only updated when a result was actually stored.
            if (*reply)
                m_form.applyRefresh(**reply);
            m_picks->refresh();
        });
}

void ServiceEditor::askToRemove()
{
    // Marked as removing while the question is open; any button press clears it.
    m_form.removing = true;
    auto *question = new QMessageBox(QMessageBox::Warning, L("移除这个 API 服务？"), editorRemovalNote(),
                                     QMessageBox::Cancel, this);
    question->setObjectName(QStringLiteral("removeModelServiceQuestion"));
    showPlainly(question);
    // The question deletes itself once closed, so no pointer to it is kept.
    question->setAttribute(Qt::WA_DeleteOnClose);
    QPushButton *confirm = question->addButton(L("移除"), QMessageBox::DestructiveRole);
    confirm->setObjectName(QStringLiteral("removeModelServiceConfirm"));
    question->button(QMessageBox::Cancel)->setText(L("取消"));
    connect(question, &QMessageBox::buttonClicked, this, [this, confirm](QAbstractButton *pressed) {
        m_form.removing = false;
        // Only the added "移除" button removes; Cancel just ends the question.
        if (pressed == confirm)
            remove();
    });
    question->open();
}

void ServiceEditor::remove()
{
    const QString id = m_form.service.id;
    // Removal also changes the host's list, so the owner's `onSaved` runs on success.
    run([id](HostClient client) -> QCoro::Task<> { co_await client.removeModelService(id); },
        [this] {
            emit saved();
            accept();
        },
        true);
}
