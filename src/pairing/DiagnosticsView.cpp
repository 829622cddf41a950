/*
 * Shows a diagnostics sheet for one saved host as a column of cards: connection, an optional
 * host-service card with an update button, relay measures, problems, paired devices, and this
 * device's storage. The facts are gathered anew by connectiondiagnostics::gather on every rebuild.
 * The paired devices arrive asynchronously from loadDevices, and a generation counter lets only
 * the latest load store its result. rebuild tears down and recreates every section. It runs on
 * reload, after an update request, on refresh, when the update-request preference key changes, and
 * on the workspace's info and reachability signals.
 */
#include "pairing/DiagnosticsView.h"

#include "feedback/FriendlyError.h"
#include "host-service/HostInvites.h"
#include "host-service/HostUpdates.h"
#include "pairing/core/ConnectionDiagnostics.h"
#include "platform/Defaults.h"
#include "text/Localization.h"
#include "ui-kit/Buttons.h"
#include "ui-kit/Fonts.h"
#include "ui-kit/InkLabel.h"
#include "ui-kit/Paint.h"
#include "workspace/Workspace.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace {

// A rounded card of labelled lines, or one quiet line when it has none.
class DiagnosticsCard final : public KitWidget
{
public:
    // A two-column grid: labels on the left, and values in column 1, which takes the spare width.
    DiagnosticsCard(const QString &name, QWidget *parent) : KitWidget(parent), m_grid(new QGridLayout(this))
    {
        setObjectName(name);
        m_grid->setContentsMargins(14, 10, 14, 10);
        m_grid->setHorizontalSpacing(16);
        m_grid->setVerticalSpacing(7);
        m_grid->setColumnStretch(1, 1);
        // The labels of every card line up.
        m_grid->setColumnMinimumWidth(0, 84);
    }

    // Deletes every widget of the previous rows before building anew. When there are no rows, a
    // single wrapped muted line spanning both columns shows `empty`. Otherwise each value is
    // selectable, named "<card>-value-<index>" (for example "diagnosticsDevices-value-0"), and
    // announced as "label: value". Warning rows are drawn in danger ink.
    void setRows(const QList<connectiondiagnostics::Row> &rows, const QString &empty)
    {
        while (QLayoutItem *item = m_grid->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        const QFont font = fonts::styledFont(TextStyle::callout);
        if (rows.isEmpty()) {
            // Host texts (device names, errors) are shown as written.
            QLabel *line = inkLabel(empty, font, &Ink::muted, this, {.wraps = true});
            line->setObjectName(objectName() + QStringLiteral("-empty"));
            m_grid->addWidget(line, 0, 0, 1, 2);
            return;
        }
        for (int i = 0; i < rows.size(); ++i) {
            const connectiondiagnostics::Row &row = rows.at(i);
            QLabel *label = inkLabel(row.label, font, &Ink::muted, this);
            label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            QLabel *value =
                inkLabel(row.value, font, row.warning ? &Ink::danger : &Ink::text, this, {.wraps = true});
            value->setObjectName(objectName() + QStringLiteral("-value-") + QString::number(i));
            value->setTextInteractionFlags(Qt::TextSelectableByMouse);
            value->setAccessibleName(row.label + QStringLiteral(": ") + row.value);
            m_grid->addWidget(label, i, 0);
            m_grid->addWidget(value, i, 1);
        }
    }

protected:
    // Paints a rounded surface of radius 10 behind the grid, in the current look's colour.
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        paint::fill(painter, QRectF(rect()), 10, color(&Ink::surface));
    }

private:
    QGridLayout *m_grid;
};

QLabel *sectionTitle(const QString &text, QWidget *parent)
{
    // The "header" accessible description marks the title as a section heading for assistive
    // tools.
    QLabel *title = inkLabel(text, fonts::styledFont(TextStyle::headline), &Ink::text, parent);
    title->setAccessibleDescription(QStringLiteral("header"));
    return title;
}

} // namespace

// The update button is made once here and moved in and out of the sections by rebuild. Reload and
// Done are the sheet's actions, and Done accepts the dialog. The closing reload() builds the first
// view and starts the device load.
DiagnosticsView::DiagnosticsView(Workspace &workspace, SavedHost host, QWidget *parent)
    : KitSheet(L("诊断"), host.hostLabel(), QStringLiteral("waveform"), std::nullopt, true, parent),
      m_workspace(workspace), m_host(std::move(host))
{
    setObjectName(QStringLiteral("diagnostics"));
    setAccessibleName(L("诊断"));
    m_content = new QWidget(this);
    m_sections = new QVBoxLayout(m_content);
    m_sections->setContentsMargins(0, 0, 0, 0);
    m_sections->setSpacing(8);
    fields()->addWidget(m_content);

    m_update = new KitButton(L("更新主机服务"), ButtonRole::secondary, true, false, this);
    m_update->setObjectName(QStringLiteral("diagnosticsRequestUpdate"));
    m_update->setAccessibleName(L("更新主机服务"));
    connect(m_update, &QAbstractButton::clicked, this, &DiagnosticsView::requestUpdate);

    m_reload = new KitButton(L("刷新"), ButtonRole::secondary, false, false, this);
    m_reload->setObjectName(QStringLiteral("diagnosticsReload"));
    m_reload->setAccessibleName(L("刷新诊断"));
    connect(m_reload, &QAbstractButton::clicked, this, &DiagnosticsView::reload);
    addAction(m_reload);
    m_done = new KitButton(L("完成"), ButtonRole::primary, false, false, this);
    m_done->setObjectName(QStringLiteral("diagnosticsDone"));
    m_done->setAccessibleName(L("完成"));
    connect(m_done, &QAbstractButton::clicked, this, &QDialog::accept);
    addAction(m_done);

    // The request is taken back by the local host monitor once the update
    // is done or not needed; the sheet follows it.
    connect(&Defaults::shared(), &Defaults::changed, this, [this](const QString &key) {
        if (key == QLatin1String(HostUpdates::requestKey))
            rebuild();
    });
    // The facts follow the selected host's information and its last answer.
    for (auto signal : {&Workspace::infoChanged, &Workspace::reachableAtChanged})
        connect(&m_workspace, signal, this, &DiagnosticsView::rebuild);
    resize(660, 700);
    reload();
}

void DiagnosticsView::reload()
{
    // Bumping the generation makes any earlier load still running discard its result when it
    // finishes.
    const int generation = ++m_generation;
    m_loadingDevices = true;
    rebuild();
    loadDevices(QPointer<DiagnosticsView>(this), m_host.pairing, m_workspace.relay(), generation);
}

void DiagnosticsView::requestUpdate()
{
    HostUpdates::request();
    rebuild();
}

// Static and holding only a QPointer, so the coroutine can finish after the sheet is gone. A none
// from pairedDevices becomes an empty list, and any exception becomes a friendly message. On
// success the error is cleared; on failure the device list becomes none.
QCoro::Task<> DiagnosticsView::loadDevices(QPointer<DiagnosticsView> view, Pairing pairing,
                                           std::shared_ptr<RelayTransport> relay, int generation)
{
    std::optional<QList<PairedDevice>> devices;
    std::optional<QString> error;
    try {
        devices = (co_await HostInvites::pairedDevices(std::move(pairing), std::move(relay)))
                      .value_or(QList<PairedDevice>());
    } catch (...) {
        error = FriendlyError::message(std::current_exception());
    }
    // Stops without touching the view if it was destroyed or a newer reload started meanwhile.
    if (!view || view->m_generation != generation)
        co_return;
    view->m_loadingDevices = false;
    view->m_devices = devices;
    view->m_devicesError = error;
    view->rebuild();
    emit view->devicesLoaded();
}

void DiagnosticsView::refresh()
{
    KitSheet::refresh();
    // Rebuilding is skipped while the sections layout does not yet exist.
    if (m_sections)
        rebuild();
}

void DiagnosticsView::rebuild()
{
    using namespace connectiondiagnostics;
    // Built anew each time: the sections are short, and a look change
    // recolours them too. The update button is kept, so it keeps the focus.
    QWidget *focused = focusWidget();
    // Parking the button on the sheet and hiding it keeps it out of the section teardown. It only
    // shows again when the host-service card takes it back, so its focus can be restored.
    const bool updateHadFocus = focused == m_update;
    m_update->setParent(this);
    m_update->hide();
    while (QLayoutItem *item = m_sections->takeAt(0)) {
        delete item->widget();
        delete item;
    }

    const Facts facts = connectiondiagnostics::gather(m_host, m_workspace);
    // Each section is a 6-pixel gap, a heading and a card. The card is returned so the
    // host-service section can attach its button row.
    auto section = [&](const QString &title, const QString &name, const QList<Row> &rows,
                       const QString &empty) {
        QLabel *heading = sectionTitle(title, m_content);
        m_sections->addSpacing(6);
        m_sections->addWidget(heading);
        auto *card = new DiagnosticsCard(name, m_content);
        card->setRows(rows, empty);
        card->setAccessibleName(title);
        m_sections->addWidget(card);
        return card;
    };

    section(L("连接"), QStringLiteral("diagnosticsConnection"), connectionRows(facts), QString());
    const Update hostUpdate = connectiondiagnostics::update(facts);
    // The host-service card appears only when an update is offered. Its button is enabled only
    // when the request can be made, and the card's description repeats the status.
    if (hostUpdate.offered) {
        DiagnosticsCard *card = section(L("主机服务"), QStringLiteral("diagnosticsHostService"),
                                        {{L("版本"), hostUpdate.status, hostUpdate.warning}}, QString());
        auto *row = new QHBoxLayout;
        row->setContentsMargins(0, 4, 0, 0);
        row->addStretch(1);
        m_update->setParent(m_content);
        row->addWidget(m_update);
        m_sections->addLayout(row);
        m_update->setEnabled(hostUpdate.requestable);
        m_update->show();
        card->setAccessibleDescription(hostUpdate.status);
    }
    const QList<Row> relays = relayRows(facts);
    // Relays are omitted entirely when there are no measures, whereas the other sections show
    // their empty text.
    if (!relays.isEmpty())
        section(L("中继测量"), QStringLiteral("diagnosticsRelays"), relays, QString());
    section(L("问题记录"), QStringLiteral("diagnosticsProblems"), problemRows(facts), L("没有记录到问题。"));

    QList<Row> deviceRows;
    QString devicesEmpty = L("还没有配对的设备。");
    // The device list from an earlier load stays in m_devices during a reload, so the loading text
    // shows only when no list is held. An error shows as one warning row, and an empty list falls
    // back to the "no devices" line.
    if (m_loadingDevices && !m_devices)
        devicesEmpty = L("正在读取…");
    else if (m_devicesError)
        deviceRows.append({L("无法读取"), *m_devicesError, true});
    else if (m_devices)
        for (const PairedDevice &device : *m_devices)
            deviceRows.append(deviceRow(device, facts.now));
    section(L("已配对设备"), QStringLiteral("diagnosticsDevices"), deviceRows, devicesEmpty);
    section(L("这台设备"), QStringLiteral("diagnosticsStorage"), storageRows(facts), QString());

    // Pushes the sections to the top of the sheet.
    m_sections->addStretch(1);
    // If the update button had focus but is now hidden or disabled, focus moves to Reload instead
    // of being lost.
    if (updateHadFocus && m_update->isVisible() && m_update->isEnabled())
        m_update->setFocus();
    else if (updateHadFocus)
        m_reload->setFocus();
}
