/*
 * Builds the row of controls under a composer and keeps it in step with a ModelControlsModel. The
 * constructor creates three ModelChip widgets and a separate status box, then runs apply() once
 * and again on every changed signal. For editor-managed inputs, apply() hides the chips and
 * rebuilds read-only EditorStatusChipView capsules. Otherwise it sets each chip's look and hands
 * the chip a menu builder under a key that lists everything the menu shows, so a menu is rebuilt
 * only when that key changes. applyAlerts() keeps at most one box of each alert kind on screen and
 * reports each answer back to the model, while a WindowPresence tells the model when lists may
 * load.
 */
#include "compose/ModelControls.h"

#include "compose/ModelControlsModel.h"
#include "compose/ModelMenus.h"
#include "compose/core/ModelListMemory.h"
#include "compose/PermissionMenu.h"
#include "text/Localization.h"
#include "ui-kit/Fonts.h"
#include "ui-kit/PlainLabel.h"
#include "ui-kit/Symbols.h"
#include "ui-kit/WindowPresence.h"

#include <QBoxLayout>
#include <QEvent>
#include <QJsonDocument>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>

namespace {
QFont statusFont()
{
    // Status capsules use the chip text size, so they scale with the reading size exactly as the
    // model chips do.
    return fonts::styledFont(ModelChip::chipTextSize());
}
} // namespace

EditorStatusChipView::EditorStatusChipView(const EditorStatusChip &chip, QWidget *parent)
    : KitWidget(parent), m_chip(chip)
{
    setObjectName(chip.id);
    setAccessibleName(chip.accessibleName);
    setAccessibleDescription(chip.accessibleValue);
    setPlainToolTip(this, chip.text);
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
}

QSize EditorStatusChipView::sizeHint() const
{
    const QFontMetricsF metrics(statusFont());
    const qreal side = ModelChip::chipTextSize();
    // The width follows paintEvent's layout: 7 of left padding, an icon of side chipTextSize, a 4
    // gap, the text advance and 7 of right padding. With side 11 and text 60 wide, that gives 89.
    // The height is the font height plus 4 above and 4 below.
    return QSize(int(std::ceil(7 + side + 4 + metrics.horizontalAdvance(m_chip.text) + 7)),
                 int(std::ceil(metrics.height() + 8)));
}

void EditorStatusChipView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = rect();
    QPainterPath capsule;
    // A corner radius of half the height makes both ends fully round.
    capsule.addRoundedRect(bounds, bounds.height() / 2, bounds.height() / 2);
    QColor fill = color(&Ink::line);
    // The fill is the line ink at 36% of its own alpha, a faint tint behind the text.
    fill.setAlphaF(fill.alphaF() * 0.36);
    painter.fillPath(capsule, fill);
    const QColor muted = color(&Ink::muted);
    // The icon is drawn at the rounded text size and centred vertically, while sizeHint uses the
    // unrounded size.
    const int side = int(std::lround(ModelChip::chipTextSize()));
    painter.drawPixmap(QPointF(7, (height() - side) / 2.0),
                       Symbols::pixmap(m_chip.symbol, muted, side, devicePixelRatioF()));
    painter.setFont(statusFont());
    painter.setPen(muted);
    const QRectF text(7 + side + 4, 0, width() - (7 + side + 4) - 7, height());
    // Middle elision keeps both ends of the text readable when the layout gives the chip less than
    // its hint; the full text stays in the tooltip.
    painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetricsF(statusFont()).elidedText(m_chip.text, Qt::ElideMiddle, text.width()));
}

ModelControls::ModelControls(Workspace &workspace, ModelControlsInputs inputs, ModelListMemory &lists,
                             QWidget *parent)
    : KitWidget(parent), m_model(new ModelControlsModel(workspace, std::move(inputs), lists, this))
{
    setObjectName(QStringLiteral("modelControls"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    m_chips = new QWidget(this);
    auto *row = new QHBoxLayout(m_chips);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    m_modelChip = new ModelChip(QStringLiteral("modelChoice"), m_chips);
    m_modelChip->setAccessibleName(L("选择模型"));
    m_thinkingChip = new ModelChip(QStringLiteral("thinkingChoice"), m_chips);
    m_thinkingChip->setAccessibleName(L("选择思考模式"));
    m_permissionChip = new ModelChip(QStringLiteral("permissionChoice"), m_chips);
    m_permissionChip->setAccessibleName(L("选择权限模式"));
    row->addWidget(m_modelChip);
    row->addWidget(m_thinkingChip);
    row->addWidget(m_permissionChip);
    // The trailing stretch keeps the chips packed to the left, also while the thinking chip is
    // hidden.
    row->addStretch(1);
    outer->addWidget(m_chips);

    m_editorStatus = new QWidget(this);
    m_editorStatus->setObjectName(QStringLiteral("editorStatus"));
    // A QBoxLayout rather than a fixed horizontal one, so that resizeEvent can switch its
    // direction.
    m_editorLayout = new QBoxLayout(QBoxLayout::LeftToRight, m_editorStatus);
    m_editorLayout->setContentsMargins(0, 0, 0, 0);
    m_editorLayout->setSpacing(4);
    outer->addWidget(m_editorStatus);

    connect(m_model, &ModelControlsModel::changed, this, &ModelControls::apply);
    m_presence = new WindowPresence(this);
    connect(m_presence, &WindowPresence::inFrontChanged, this, &ModelControls::followWindow);
    // An initial apply shows the model's starting state before any changed signal arrives.
    apply();
}

ModelControls::~ModelControls()
{
    // The presence is deleted first and the pointer cleared, so followWindow, which checks
    // m_presence, finds no presence for the rest of teardown.
    delete m_presence;
    m_presence = nullptr;
}

void ModelControls::refresh()
{
    apply();
    // Re-applying picks up look changes, because lookParts feeds every menu key; update() then
    // repaints with the new fonts and colours.
    update();
}

void ModelControls::showEvent(QShowEvent *event)
{
    KitWidget::showEvent(event);
    // Reporting on show covers the case where the presence has not signalled yet, so lists can
    // start loading as soon as the row appears.
    followWindow();
}

void ModelControls::followWindow()
{
    // Lists load while the window is in front of the user; coming back
    // into view loads again.
    m_model->setActive(m_presence && m_presence->inFront());
}

void ModelControls::resizeEvent(QResizeEvent *event)
{
    KitWidget::resizeEvent(event);
    // Status chips stand side by side when they fit, else one under another.
    int wanted = 0;
    // The sum adds each chip's hint width plus the layout's spacing of 4 between neighbours. For
    // chips of 90 and 70 that sum is 164, so a width of 150 stacks them TopToBottom.
    for (int i = 0; i < m_editorLayout->count(); ++i)
        if (QWidget *chip = m_editorLayout->itemAt(i)->widget())
            wanted += chip->sizeHint().width() + (i > 0 ? 4 : 0);
    const auto direction = wanted <= width() ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
    // Only a real change of direction is applied, so a plain resize does not force an extra
    // relayout.
    if (m_editorLayout->direction() != direction)
        m_editorLayout->setDirection(direction);
}

QStringList ModelControls::lookParts() const
{
    const ::Look &shared = look();
    // The language, reading size, chip text size and two colours go into every menu key, so a
    // change of language or theme rebuilds the menus even when the data is unchanged.
    return {Translator::shared().code(), readingsize::rawValue(shared.fontSize()),
            QString::number(ModelChip::chipTextSize()), shared.color(&Ink::muted).name(QColor::HexArgb),
            shared.color(&Ink::danger).name(QColor::HexArgb)};
}

void ModelControls::apply()
{
    const ModelControlsInputs &inputs = m_model->inputs();
    m_chips->setVisible(!inputs.editor);
    m_editorStatus->setVisible(inputs.editor);
    if (inputs.editor) {
        // takeAt(0) until it yields null empties the layout; both the widget and its layout item
        // are deleted, otherwise old capsules would pile up on each apply.
        while (QLayoutItem *item = m_editorLayout->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        for (const EditorStatusChip &chip : modelcontrols::editorChips(inputs))
            m_editorLayout->addWidget(new EditorStatusChipView(chip, m_editorStatus), 0, Qt::AlignLeft);
        // Editor mode still surfaces any pending alert before returning.
        applyAlerts();
        return;
    }

    const ModelControlsView view = m_model->view();
    const QStringList looks = lookParts();
    // The menu callbacks hold the model through a QPointer and check it, because a queued choice
    // can arrive after the model is gone.
    QPointer<ModelControlsModel> model(m_model);

    // The model chip.
    ModelChip::Look modelLook;
    modelLook.symbol = QStringLiteral("cpu");
    if (const auto vendor = modelcontrols::chipVendor(view)) {
        modelLook.vendor = vendor->vendor;
        modelLook.vendorName = vendor->group;
    }
    modelLook.tag = modelcontrols::modelTag(view);
    modelLook.label = modelcontrols::modelLabel(view);
    m_modelChip->setLook(modelLook);
    m_modelChip->setAccessibleDescription(
        modelLook.tag ? *modelLook.tag + QStringLiteral(" · ") + modelLook.label : modelLook.label);
    // The key lists each shown model as compact JSON, the list note, whether refresh is offered,
    // whether the account is an API service, and the look fields. Each absent value is written as
    // "-".
    QStringList modelParts{QStringLiteral("model")};
    if (view.shown)
        for (const ModelChoice &choice : view.shown->models)
            modelParts.append(
                QString::fromUtf8(QJsonDocument(choice.toJson()).toJson(QJsonDocument::Compact)));
    modelParts << view.listNote.value_or(QStringLiteral("-")) << QString::number(view.refreshOffered)
               << QString::number(view.accountRecord && view.accountRecord->isAPIService()) << modelLook.label
               << modelLook.tag.value_or(QStringLiteral("-"))
               << modelLook.vendor.value_or(QStringLiteral("-"))
               << modelLook.vendorName.value_or(QStringLiteral("-"));
    const QList<ModelMenuEntry> modelEntries = modelcontrols::modelMenu(view);
    m_modelChip->setMenuContent(
        modelcontrols::menuKey(inputs, view, looks, modelParts), [model, modelEntries](QMenu *menu) {
            modelmenus::fill(menu, modelEntries, [model](const ModelMenuEntry &entry) {
                // The model may have been destroyed between the click and the queued delivery.
                if (!model)
                    return;
                // A refresh entry reloads the list; only otherwise does its selection get
                // remembered.
                if (entry.refresh)
                    model->requestRefresh();
                else if (entry.selection)
                    model->remember(*entry.selection);
            });
        });

    // The thinking chip.
    const bool thinking = modelcontrols::showsThinking(view);
    if (thinking) {
        // The dereference depends on the view having a current model whenever showsThinking holds.
        const ModelChoice current = *view.currentModel;
        ModelChip::Look thinkingLook;
        thinkingLook.symbol = QStringLiteral("brain");
        thinkingLook.label = modelcontrols::thinkingLabel(view.selection);
        m_thinkingChip->setLook(thinkingLook);
        m_thinkingChip->setAccessibleDescription(thinkingLook.label);
        // The thinking menu key covers the model's efforts, its adaptive and off flags, and the
        // shown label.
        QStringList parts{QStringLiteral("thinking"), current.efforts.join(u','),
                          QString::number(current.adaptive), QString::number(current.off),
                          thinkingLook.label};
        const QList<ModelMenuEntry> entries = modelcontrols::thinkingMenu(current, view.selection);
        m_thinkingChip->setMenuContent(
            modelcontrols::menuKey(inputs, view, looks, parts), [model, entries](QMenu *menu) {
                modelmenus::fill(menu, entries, [model](const ModelMenuEntry &entry) {
                    if (model && entry.selection)
                        model->remember(*entry.selection);
                });
            });
    }
    // Shown after its look is set: showing lays the row out at once.
    m_thinkingChip->setVisible(thinking);

    // The permission chip.
    const PermissionMode mode = m_model->permissionMode();
    const QList<PermissionMode> supported = m_model->supportedModes();
    ModelChip::Look permissionLook;
    permissionLook.symbol = permissionmode::symbol(mode);
    permissionLook.label = permissionmode::title(mode);
    // Full access gets the danger look, which paints the chip in danger colours.
    permissionLook.danger = mode == PermissionMode::full;
    m_permissionChip->setLook(permissionLook);
    m_permissionChip->setAccessibleDescription(permissionLook.label);
    QStringList supportedRaw;
    for (PermissionMode each : supported)
        supportedRaw.append(permissionmode::rawValue(each));
    const QList<PermissionRow> rows = modelcontrols::permissionRows(mode, supported);
    // The permission menu is rebuilt only when the current mode or the set of supported modes
    // changes.
    m_permissionChip->setMenuContent(
        modelcontrols::menuKey(
            inputs, view, looks,
            {QStringLiteral("permission"), permissionmode::rawValue(mode), supportedRaw.join(u',')}),
        [model, rows](QMenu *menu) {
            modelmenus::fillPermissions(menu, rows, [model](PermissionMode chosen) {
                if (model)
                    model->choosePermission(chosen);
            });
        });
    applyAlerts();
}

void ModelControls::applyAlerts()
{
    const ModelControlsState &state = m_model->state();
    QPointer<ModelControlsModel> model(m_model);
    // The box pointers are QPointers that turn null once a box is destroyed. While a box lives,
    // repeated apply calls open no second one; after it is gone, a new request can open another.
    if (state.confirmingFull && !m_fullAccess) {
        m_fullAccess = permissionalerts::fullAccess(this);
        QMessageBox *box = m_fullAccess;
        connect(box, &QMessageBox::finished, this, [model, box](int) {
            // Only a click on the button with DestructiveRole counts as consent; Escape, closing
            // the box or any other button answers false.
            const bool confirmed =
                box->clickedButton() && box->buttonRole(box->clickedButton()) == QMessageBox::DestructiveRole;
            if (model)
                model->answerFullAccess(confirmed);
        });
        // open() shows the box window-modal and returns at once; the answer comes back through
        // finished.
        box->open();
    }
    if (state.modeNotice && !m_notice) {
        // The notice is built with the currently supported modes as well as the notice itself.
        m_notice = permissionalerts::modeNotice(*state.modeNotice, m_model->supportedModes(), this);
        connect(m_notice, &QMessageBox::finished, this, [model](int) {
            if (model)
                model->dismissNotice();
        });
        m_notice->open();
    }
    if (state.goneModel && !m_gone) {
        // The gone-model box is built from the model the last reconciliation found missing.
        m_gone = permissionalerts::goneModel(state.goneModel, this);
        connect(m_gone, &QMessageBox::finished, this, [model](int) {
            if (model)
                model->dismissGone();
        });
        m_gone->open();
    }
}
