/*
 * Shows the API model services that ModelServices loads, and opens the add sheet and the editor
 * over them. Each changed signal leads to rebuild, which swaps one page into the body: the service
 * list, the empty state, the error state or the connecting spinner. The choice depends on whether
 * a listing exists, whether it holds services and whether an error is set. A click on a row opens
 * the editor, and each switch sends a setEnabled request. Add and edit sheets open through present
 * and, once they succeed, call back to reload the list. ModelServices is told it is closed however
 * the sheet finishes.
 */
#include "accounts/ModelServicesSheet.h"

#include "accounts/AddServiceSheet.h"
#include "accounts/ModelServiceParts.h"
#include "accounts/ServiceEditor.h"
#include "accounts/core/ModelServiceRules.h"
#include "accounts/core/ModelServices.h"
#include "feedback/FriendlyError.h"
#include "text/Localization.h"
#include "ui-kit/Buttons.h"
#include "ui-kit/ErrorLine.h"
#include "ui-kit/Fonts.h"
#include "ui-kit/InkLabel.h"
#include "ui-kit/KitSwitch.h"
#include "ui-kit/Paint.h"
#include "ui-kit/PlainLabel.h"
#include "ui-kit/SpinningRing.h"
#include "ui-kit/Symbols.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {
// Reads the services again after an add, a change or a removal went
// through, as long as the list is there to read them.
std::function<void()> reloadList(ModelServices *services)
{
    // A QPointer guard: if the ModelServices object is gone before an add or edit sheet calls
    // back, the callback does nothing.
    return [services = QPointer<ModelServices>(services)] {
        if (services)
            services->reload();
    };
}

QLabel *servicesText(const QString &text, double size, InkColor Ink::*color, QWidget *parent,
                     FontWeight weight = FontWeight::regular)
{
    // Made again with the sheet on a look change; a plain label wraps to
    // its full height.
    QLabel *label = inkLabel(text, fonts::styledFont(size, weight), color, parent);
    label->setWordWrap(true);
    return label;
}

// A symbol and a wrapping text beside it.
QWidget *servicesSymbolLine(const QString &symbol, const QString &text, double size, InkColor Ink::*color,
                            QWidget *parent)
{
    auto *line = new QWidget(parent);
    auto *row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    auto *icon = new PlainLabel(line);
    icon->setPixmap(Symbols::icon(symbol, Look::shared().color(color), 14).pixmap(14, 14));
    // Aligned to the top, so the icon stays beside the first line when the text wraps onto more
    // lines.
    row->addWidget(icon, 0, Qt::AlignTop);
    row->addWidget(servicesText(text, size, color, line), 1);
    return line;
}

QString servicesLockText()
{
    return L("Key 只存在这台电脑的钥匙串里，不会发到 iPhone、iPad "
             "或中继。按量计费的服务由各家直接收费，套餐服务用你的套餐额度。");
}

// The box of service rows: the surface, a thin border, rounded corners.
class ServicesBox final : public QWidget
{
public:
    explicit ServicesBox(QWidget *parent) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Inset by half of the 0.8 border pen, so the rounded outline is not clipped at the
        // widget's edge.
        const QRectF box = QRectF(rect()).adjusted(0.4, 0.4, -0.4, -0.4);
        painter.setBrush(ink(&Ink::surface));
        painter.setPen(QPen(ink(&Ink::border, 0.9), 0.8));
        painter.drawRoundedRect(box, 10, 10);
    }
};

// A hairline inset 62 points on its leading side.
class ServicesDivider final : public QWidget
{
public:
    explicit ServicesDivider(QWidget *parent) : QWidget(parent) { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        // It starts at x 62 and runs to the right edge, which lines up with the text column of a
        // service row: 14 margin + 36 badge + 12 spacing = 62.
        painter.fillRect(QRect(62, 0, width() - 62, 1), ink(&Ink::line));
    }
};

// A service row answers a click anywhere in it.
class ServicesRow final : public QWidget
{
public:
    ServicesRow(std::function<void()> pressed, QWidget *parent)
        : QWidget(parent), m_pressed(std::move(pressed))
    {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // It fires only when the left button is released inside the row, so pressing and dragging
        // out cancels. The edit button and the switch are buttons and take their own clicks.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_pressed)
            m_pressed();
    }

private:
    std::function<void()> m_pressed;
};
} // namespace

ModelServicesSheet::ModelServicesSheet(Workspace &workspace, RemoteConnection &remote, QWidget *parent)
    : KitSheet(L("API 模型"), std::nullopt, QStringLiteral("checkmark.shield"), 700, false, parent),
      m_services(new ModelServices(workspace, &remote, this))
{
    setObjectName(QStringLiteral("modelServicesSheet"));
    setMinimumSize(640, 520);
    resize(700, 600);
    auto *body = new QWidget(this);
    m_body = new QVBoxLayout(body);
    m_body->setContentsMargins(0, 0, 0, 0);
    // The body gets all the spare height, so each swapped-in page fills the sheet.
    fields()->addWidget(body, 1);
    auto *done = new KitButton(L("完成"), ButtonRole::primary);
    done->setObjectName(QStringLiteral("modelServicesDone"));
    done->setAccessibleName(L("完成"));
    connect(done, &QAbstractButton::clicked, this, &QDialog::accept);
    addAction(done);
    connect(m_services, &ModelServices::changed, this, &ModelServicesSheet::rebuild);
    // finished is emitted for accept and reject alike, so closed runs whether the sheet leaves by
    // Done or any other way.
    connect(this, &QDialog::finished, this, [this] { m_services->closed(); });
    // A page is in place before loading starts. With no listing and no error yet, that page is the
    // spinner.
    rebuild();
    m_services->load();
}

ModelServicesSheet::~ModelServicesSheet() = default;

void ModelServicesSheet::refresh()
{
    KitSheet::refresh();
    // After the base refresh, the current page is replaced by a freshly built one.
    if (m_services)
        rebuild();
}

void ModelServicesSheet::rebuild()
{
    QWidget *next = nullptr;
    const auto &listing = m_services->listing();
    // A listing with services wins even when an error is set, and the error is then shown inline
    // in the list. An empty listing gives the empty state. Without a listing, an error gives the
    // error page and otherwise the spinner shows.
    if (listing && !listing->services.isEmpty())
        next = serviceList();
    else if (listing)
        next = emptyState();
    else if (m_services->error())
        next = errorState();
    else
        next = connecting();
    if (m_content) {
        m_body->removeWidget(m_content);
        // The old page may hold the widget whose click led here, such as the retry button, so it
        // is deleted on a later turn rather than at once.
        m_content->deleteLater();
    }
    m_content = next;
    m_body->addWidget(m_content, 1);
    // Shown now rather than at the next turn, so that the new state is the
    // one on screen as soon as the host's answer is.
    m_content->show();
}

QWidget *ModelServicesSheet::serviceList()
{
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("modelServiceList"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setFocusPolicy(Qt::NoFocus);
    // The viewport does not paint, so the sheet's own background shows behind the list.
    scroll->viewport()->setAutoFillBackground(false);
    auto *page = new QWidget;
    page->setAutoFillBackground(false);
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(14);
    column->addWidget(servicesText(L("用你自己的 API Key 接入各家模型。所有服务合成一个「API "
                                     "模型」账号，在对话的模型菜单里按厂商切换，同一个项目目录接着用。"),
                                   12.5, &Ink::muted, page));
    auto *header = new QHBoxLayout;
    header->setContentsMargins(0, 4, 0, 0);
    header->addWidget(new InkLabel(L("你的服务"), 13, FontWeight::semibold, &Ink::text, page));
    header->addStretch(1);
    auto *add =
        new KitButton(QStringLiteral("+ ") + L("添加 API 服务"), ButtonRole::secondary, true, false, page);
    add->setObjectName(QStringLiteral("addModelService"));
    add->setAccessibleName(L("添加 API 服务"));
    setPlainToolTip(add, L("添加 API 服务"));
    connect(add, &QAbstractButton::clicked, this, &ModelServicesSheet::openAdd);
    header->addWidget(add);
    column->addLayout(header);
    auto *box = new ServicesBox(page);
    auto *rows = new QVBoxLayout(box);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    // Dividers go only between rows, so n services give n − 1 dividers.
    bool first = true;
    for (const ModelService &service : m_services->listing()->services) {
        if (!first)
            rows->addWidget(new ServicesDivider(box));
        first = false;
        rows->addWidget(serviceRow(service, box));
    }
    column->addWidget(box);
    column->addWidget(
        servicesSymbolLine(QStringLiteral("checkmark.shield"), servicesLockText(), 11.5, &Ink::muted, page));
    // An error that comes with a listing is shown under the list instead of replacing it.
    if (const auto &error = m_services->error()) {
        auto *line = new ErrorLine(*error, FriendlyError::wording(), page);
        line->setObjectName(QStringLiteral("modelServicesError"));
        column->addWidget(line);
    }
    column->addStretch(1);
    scroll->setWidget(page);
    // One change at a time: the list waits while one runs.
    page->setEnabled(!m_services->busy());
    return scroll;
}

QWidget *ModelServicesSheet::serviceRow(const ModelService &service, QWidget *parent)
{
    // The service is captured by value, so the callback keeps its own copy after the listing is
    // rebuilt or replaced.
    auto *row = new ServicesRow([this, service] { openEditor(service); }, parent);
    row->setObjectName(QStringLiteral("modelService-") + service.id);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(14, 12, 14, 12);
    line->setSpacing(12);
    // A disabled service gets a badge with a faded logo.
    line->addWidget(new VendorBadge(service.preset, service.presetName, service.disabled, 36, row), 0,
                    Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    auto *title = new QHBoxLayout;
    title->setSpacing(7);
    QLabel *name = inkLabel(modelservices::rowTitle(service), fonts::styledFont(14, FontWeight::semibold),
                            service.disabled ? &Ink::muted : &Ink::text, row);
    name->setObjectName(QStringLiteral("modelServiceTitle"));
    title->addWidget(name);
    title->addWidget(new StandardTag(service.standard, row));
    QLabel *billing =
        new InkLabel(modelservices::billingName(service.isPlan()), 11, FontWeight::regular, &Ink::muted, row);
    billing->setObjectName(QStringLiteral("modelServiceBilling"));
    title->addWidget(billing);
    if (service.disabled) {
        QLabel *off = new InkLabel(L("已停用"), 11, FontWeight::regular, &Ink::muted, row);
        off->setObjectName(QStringLiteral("modelServiceOff"));
        title->addWidget(off);
    }
    title->addStretch(1);
    texts->addLayout(title);
    QLabel *models =
        new InkLabel(modelservices::modelsLine(service.models), 12, FontWeight::regular, &Ink::muted, row);
    models->setObjectName(QStringLiteral("modelServiceModels"));
    texts->addWidget(models);
    // A service without a stored key gets a red warning line under its models.
    if (!service.hasKey) {
        QWidget *warning =
            servicesSymbolLine(QStringLiteral("exclamationmark.triangle"),
                               L("钥匙串里没有这项服务的 API Key，请换一个 Key。"), 11.5, &Ink::danger, row);
        warning->setObjectName(QStringLiteral("modelServiceNoKey"));
        texts->addWidget(warning);
    }
    line->addLayout(texts, 1);
    line->addSpacing(8);
    auto *edit = new KitButton(L("编辑"), ButtonRole::secondary, true, false, row);
    edit->setObjectName(QStringLiteral("editModelService-") + service.id);
    // The service's name goes into the accessible name, so assistive tools can tell the rows'
    // buttons apart.
    edit->setAccessibleName(L("编辑 {0}", service.name));
    connect(edit, &QAbstractButton::clicked, this, [this, service] { openEditor(service); });
    line->addWidget(edit);
    auto *toggle = new KitSwitch(QString(), row, KitSwitch::compact);
    toggle->setObjectName(QStringLiteral("enableModelService-") + service.id);
    toggle->setAccessibleName(L("启用 {0}", service.name));
    toggle->setChecked(!service.disabled);
    // The switch shows what the host holds: the reload after the change
    // brings the new position, a refusal leaves it as stored.
    connect(toggle, &QAbstractButton::clicked, this, [this, toggle, id = service.id](bool on) {
        // For example, turning the switch on (on is true) sets it straight back off and sends an
        // enable request for this id.
        toggle->setChecked(!on);
        m_services->setEnabled(id, on);
    });
    line->addWidget(toggle);
    return row;
}

QWidget *ModelServicesSheet::emptyState()
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("modelServicesEmpty"));
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(32, 32, 32, 32);
    column->setSpacing(14);
    column->addStretch(1);
    auto *icon = new PlainLabel(page);
    icon->setPixmap(Symbols::icon(QStringLiteral("checkmark.shield"), ink(&Ink::muted), 30).pixmap(30, 30));
    column->addWidget(icon, 0, Qt::AlignHCenter);
    column->addWidget(new InkLabel(L("还没有添加 API 服务"), 16, FontWeight::semibold, &Ink::text, page), 0,
                      Qt::AlignHCenter);
    QLabel *explain = servicesText(L("添加 DeepSeek、Kimi、通义千问等服务的 API Key 后，它们会合成一个「API "
                                     "模型」账号，在 iPhone、iPad 和这台电脑上都能用。"),
                                   12.5, &Ink::muted, page);
    explain->setAlignment(Qt::AlignHCenter);
    // A fixed measure, so that the wrapped lines get their height.
    explain->setFixedWidth(380);
    // The height is measured by wrapping the text into the same 380 width, inside a 1000-high box
    // that leaves room, plus 4 points of slack.
    explain->setMinimumHeight(QFontMetrics(explain->font())
                                  .boundingRect(QRect(0, 0, 380, 1000), Qt::TextWordWrap, explain->text())
                                  .height() +
                              4);
    column->addWidget(explain, 0, Qt::AlignHCenter);
    auto *add =
        new KitButton(QStringLiteral("+ ") + L("添加 API 服务"), ButtonRole::primary, false, false, page);
    add->setObjectName(QStringLiteral("addModelServiceEmpty"));
    add->setAccessibleName(L("添加 API 服务"));
    connect(add, &QAbstractButton::clicked, this, &ModelServicesSheet::openAdd);
    column->addWidget(add, 0, Qt::AlignHCenter);
    QWidget *lock =
        servicesSymbolLine(QStringLiteral("checkmark.shield"), servicesLockText(), 11.5, &Ink::muted, page);
    // It uses the same 380 width as the text above, so the two blocks line up.
    lock->setFixedWidth(380);
    column->addSpacing(8);
    column->addWidget(lock, 0, Qt::AlignHCenter);
    column->addStretch(1);
    return page;
}

QWidget *ModelServicesSheet::errorState()
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("modelServicesFailed"));
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(12);
    column->addStretch(1);
    auto *line = new ErrorLine(*m_services->error(), FriendlyError::wording(), page);
    line->setObjectName(QStringLiteral("modelServicesError"));
    column->addWidget(line, 0, Qt::AlignHCenter);
    auto *again = new KitButton(L("刷新"), ButtonRole::secondary, false, false, page);
    again->setObjectName(QStringLiteral("modelServicesRetry"));
    again->setAccessibleName(L("刷新"));
    // Retry calls load on the service model directly. The page is replaced when changed arrives.
    connect(again, &QAbstractButton::clicked, m_services, &ModelServices::load);
    column->addWidget(again, 0, Qt::AlignHCenter);
    column->addStretch(1);
    return page;
}

QWidget *ModelServicesSheet::connecting()
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("modelServicesConnecting"));
    auto *column = new QVBoxLayout(page);
    column->addStretch(1);
    auto *ring = new SpinningRing(20, page);
    column->addWidget(ring, 0, Qt::AlignHCenter);
    column->addWidget(inkLabel(L("正在连接本机 CLI…"), TextRole::Kind::metadata, &Ink::muted, page), 0,
                      Qt::AlignHCenter);
    column->addStretch(1);
    return page;
}

void ModelServicesSheet::present(KitSheet *sheet)
{
    // Only the latest sheet is tracked. It deletes itself when closed.
    m_presented = sheet;
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    connect(sheet, &QDialog::finished, this, [this, sheet] {
        // The pointer is cleared only if the sheet that finished is still the current one, so an
        // older sheet closing late does not clear a newer one.
        if (m_presented == sheet)
            m_presented = nullptr;
    });
    sheet->open();
}

void ModelServicesSheet::openAdd()
{
    const auto &client = m_services->client();
    const auto &listing = m_services->listing();
    // Adding needs both a client and a listing, since the presets come from the listing. Without
    // either, the click does nothing.
    if (!client || !listing)
        return;
    auto *sheet = new AddServiceSheet(listing->presets, *client, this);
    sheet->setOnAdded(reloadList(m_services));
    present(sheet);
}

void ModelServicesSheet::openEditor(const ModelService &service)
{
    const auto &client = m_services->client();
    // The editor will not open while a change is running, which matches the list being disabled
    // while busy.
    if (!client || m_services->busy())
        return;
    auto *sheet = new ServiceEditor(service, *client, this);
    sheet->setOnSaved(reloadList(m_services));
    present(sheet);
}
