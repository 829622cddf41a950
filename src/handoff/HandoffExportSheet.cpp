/*
 * Shows the export sheet for a conversation, either whole or up to one turn. It holds a card for
 * exporting straight into a signed-in account, format chips, a preview of the exported text, and
 * copy and save buttons. ExportSheetModel holds the state. The sheet forwards clicks to the model,
 * redraws everything in apply whenever the model emits changed, and closes with accept when it
 * emits opened. Loading starts on the first show, not in the constructor. Saving asks a
 * replaceable SaveLocation coroutine for a path, and the toolkit's save chooser is used when none
 * is given.
 */
#include "handoff/HandoffExportSheet.h"

#include "feedback/FriendlyError.h"
#include "handoff/HandoffProgressCard.h"
#include "handoff/HandoffSheetParts.h"
#include "handoff/core/ExportSheetModel.h"
#include "text/Localization.h"
#include "ui-kit/Buttons.h"
#include "ui-kit/ErrorLine.h"
#include "ui-kit/Fields.h"
#include "ui-kit/FileChooser.h"
#include "ui-kit/Fonts.h"
#include "ui-kit/Paint.h"
#include "ui-kit/PlainLabel.h"
#include "ui-kit/SourceTag.h"
#include "ui-kit/Surfaces.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSaveFile>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {
// The direct-import card's frame.
class ExportImportCard final : public QWidget
{
public:
    explicit ExportImportCard(QWidget *parent) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // A rounded 12-point card with the surface at 80% opacity and an accent edge at 35%.
        paint::fill(painter, QRectF(rect()), 12, ink(&Ink::surface, 0.8));
        paint::strokeInside(painter, QRectF(rect()), 12, ink(&Ink::accent, 0.35));
    }
};

// The toolkit's save chooser, modal over the sheet and gone with it.
QCoro::Task<QString> exportDefaultLocation(QWidget *parent, QString proposed)
{
    FileChoice choice;
    choice.kind = FileChoice::Kind::saveFile;
    choice.title = L("导出对话…");
    choice.proposed = std::move(proposed);
    choice.objectName = QStringLiteral("exportSaveChooser");
    // Asked before the wait: GCC 12 may destroy twice a temporary argument
    // of a call made inside a co_await expression.
    QCoro::Task<QStringList> choosing = chooseFiles(parent, std::move(choice));
    const QStringList chosen = co_await std::move(choosing);
    // A cancelled chooser gives an empty list, and value(0) then returns an empty path, which save
    // treats as "do nothing".
    co_return chosen.value(0);
}
} // namespace

// The title names a partial export when upToTurnId is set. An empty saveLocation falls back to the
// toolkit chooser.
HandoffExportSheet::HandoffExportSheet(std::shared_ptr<HandoffSheetEnvironment> environment,
                                       Conversation session, std::optional<QString> upToTurnId,
                                       SaveLocation saveLocation, QWidget *parent)
    : KitSheet(upToTurnId ? L("导出至此消息…") : L("导出对话…"), std::nullopt,
               QStringLiteral("square.and.arrow.up"), 640, true, parent),
      m_model(new ExportSheetModel(std::move(environment), std::move(session), std::move(upToTurnId), this)),
      m_saveLocation(saveLocation ? std::move(saveLocation) : SaveLocation(exportDefaultLocation)),
      m_importCard(new ExportImportCard(this)), m_importHeading(new PlainLabel(m_importCard)),
      m_targetRow(new QHBoxLayout), m_import(new KitButton(QString(), ButtonRole::primary)),
      m_progress(
          new HandoffProgressCard(QString(), QString(), HandoffPhase::exporting, QDateTime(), false, this)),
      m_failure(new HandoffRunFailureCard(this)),
      m_importError(new ErrorLine(QString(), FriendlyError::wording(), this)),
      m_loading(new PlainLabel(this)), m_error(new ErrorLine(QString(), FriendlyError::wording(), this)),
      m_preview(new QPlainTextEdit(this)),
      m_copy(new KitButton(QString(), ButtonRole::secondary, false, true)),
      m_save(new KitButton(QString(), ButtonRole::primary, false, true)), m_done(new KitButton(L("完成")))
{
    setObjectName(QStringLiteral("handoffExportSheet"));
    setAccessibleName(windowTitle());
    setMinimumHeight(540);
    hapticScope(this, QStringLiteral("union-export"));
    fields()->setSpacing(14);

    m_importCard->setObjectName(QStringLiteral("exportDirectImport"));
    auto *card = new QVBoxLayout(m_importCard);
    card->setContentsMargins(12, 12, 12, 12);
    card->setSpacing(10);
    m_importHeading->setWordWrap(true);
    card->addWidget(m_importHeading);
    auto *chips = new QWidget(m_importCard);
    // The target chips sit in a fixed 40-point scroll area that scrolls only sideways, so many
    // accounts do not grow the card.
    chips->setLayout(m_targetRow);
    m_targetRow->setContentsMargins(0, 0, 0, 0);
    m_targetRow->setSpacing(8);
    auto *scroller = new QScrollArea(m_importCard);
    scroller->setObjectName(QStringLiteral("exportTargets"));
    scroller->setWidget(chips);
    scroller->setWidgetResizable(true);
    scroller->setFrameShape(QFrame::NoFrame);
    scroller->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroller->viewport()->setAutoFillBackground(false);
    chips->setAutoFillBackground(false);
    scroller->setFixedHeight(40);
    card->addWidget(scroller);
    m_import->setObjectName(QStringLiteral("exportImport"));
    card->addWidget(m_import);
    fields()->addWidget(m_importCard);
    fields()->addWidget(m_progress);
    fields()->addWidget(m_failure);

    auto *formats = new QHBoxLayout;
    formats->setSpacing(8);
    // The chips are appended in allFormats order, and apply relies on m_formats[i] matching
    // allFormats[i].
    for (exportsheet::Format format : exportsheet::allFormats) {
        auto *chip = new Chip(exportsheet::label(format), QString(), false, false, this);
        chip->setObjectName(QStringLiteral("exportFormat-") + exportsheet::rawValue(format));
        chip->setAccessibleName(exportsheet::label(format));
        connect(chip, &QAbstractButton::clicked, this, [this, format] { m_model->setFormat(format); });
        formats->addWidget(chip);
        m_formats.append(chip);
    }
    formats->addStretch(1);
    fields()->addLayout(formats);

    m_importError->setObjectName(QStringLiteral("exportImportError"));
    fields()->addWidget(m_importError);
    m_loading->setObjectName(QStringLiteral("exportLoading"));
    m_loading->setAlignment(Qt::AlignCenter);
    m_loading->setMinimumHeight(200);
    fields()->addWidget(m_loading);
    m_error->setObjectName(QStringLiteral("exportError"));
    fields()->addWidget(m_error);
    m_preview->setObjectName(QStringLiteral("exportPreview"));
    m_preview->setReadOnly(true);
    m_preview->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_preview->setMinimumHeight(220);
    m_preview->setAccessibleName(L("导出格式"));
    fields()->addWidget(m_preview, 1);
    auto *actions = new QHBoxLayout;
    actions->setSpacing(12);
    m_copy->setObjectName(QStringLiteral("exportCopy"));
    actions->addWidget(m_copy, 1);
    m_save->setObjectName(QStringLiteral("exportSave"));
    actions->addWidget(m_save, 1);
    fields()->addLayout(actions);

    m_done->setObjectName(QStringLiteral("exportDone"));
    m_done->setAccessibleName(L("完成"));
    addAction(m_done);

    connect(m_done, &QAbstractButton::clicked, this, &HandoffExportSheet::reject);
    // The coroutine's task is discarded; progress, failure and the final opened signal all reach
    // the sheet through the model's signals.
    connect(m_import, &QAbstractButton::clicked, this, [this] { (void)m_model->exportAndDirectlyImport(); });
    connect(m_copy, &QAbstractButton::clicked, this,
            [this] { m_model->copy([](const QString &text) { copyToClipboard(text, true); }); });
    connect(m_save, &QAbstractButton::clicked, this, [this] { (void)save(); });
    connect(m_model, &ExportSheetModel::changed, this, &HandoffExportSheet::apply);
    // Once the import has opened the new conversation, the sheet closes as accepted.
    connect(m_model, &ExportSheetModel::opened, this, &QDialog::accept);
    refresh();
}

void HandoffExportSheet::reject()
{
    // A running import keeps the sheet until it opens the new conversation
    // or ends with its card or error line: closed meanwhile, it would open
    // nothing and the next sheet would start a second handoff.
    if (m_model->seamlessSubmitting())
        return;
    // The model is told to stop before the sheet closes.
    m_model->stop();
    KitSheet::reject();
}

void HandoffExportSheet::showEvent(QShowEvent *event)
{
    KitSheet::showEvent(event);
    // Only the first show loads; showing the sheet again keeps what it has.
    if (!m_loaded) {
        m_loaded = true;
        (void)m_model->load();
        // Focus starts on the first format chip.
        if (!m_formats.isEmpty())
            m_formats.first()->setFocus(Qt::OtherFocusReason);
    }
}

QCoro::Task<> HandoffExportSheet::save()
{
    const QString text = m_model->activeContent();
    // Nothing to save while the active content is empty; apply hides the button in that case.
    if (text.isEmpty())
        co_return;
    // The chooser's wait runs the application's loop, where the sheet may go
    // (its conversation replaced by a sync): the seam is held here for the
    // wait, and the sheet is looked at again only through `self`.
    const SaveLocation location = m_saveLocation;
    QPointer<HandoffExportSheet> self(this);
    // The proposed file name follows the chosen format.
    QCoro::Task<QString> asking = location(this, exportsheet::fileName(m_model->format()));
    const QString path = co_await std::move(asking);
    if (path.isEmpty())
        co_return;
    // The text is this call's own copy: it is written even when the sheet
    // has gone meanwhile, only a failure has nowhere to show then.
    QSaveFile file(path);
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves any existing file as it was. The && chain stops at the first failing step.
    const bool saved = file.open(QIODevice::WriteOnly) && file.write(text.toUtf8()) >= 0 && file.commit();
    if (!self)
        co_return;
    if (!saved)
        self->m_importError->setMessage(L("文件未能保存"));
    self->m_importError->setVisible(!self->m_importError->message().isEmpty());
}

void HandoffExportSheet::refresh()
{
    KitSheet::refresh();
    // refresh may run while m_model is still null; only the base sheet's part is done then.
    if (!m_model)
        return;
    m_importHeading->setText(L("无感直连：直接导入到所选 CLI 继续对话"));
    m_importHeading->setFont(fonts::styledFont(TextStyle::subheadline, FontWeight::semibold));
    paint::setTextColor(m_importHeading, Look::shared().color(&Ink::text));
    m_loading->setText(L("正在导出…"));
    m_loading->setFont(fonts::styledFont(TextStyle::caption));
    paint::setTextColor(m_loading, Look::shared().color(&Ink::muted));
    m_preview->setFont(fonts::styledFont(TextStyle::caption, std::nullopt, FontDesign::monospaced));
    m_save->setText(L("导出对话…"));
    m_save->setAccessibleName(m_save->text());
    m_targetIds.clear(); // the chips' titles follow the language
    apply();
}

void HandoffExportSheet::rebuildTargets()
{
    const QList<Account> accounts = m_model->signedInAccounts();
    QStringList ids;
    for (const Account &account : accounts)
        ids.append(account.id);
    // With the same ids in the same order, the chips are kept, so a changed signal does not
    // rebuild them each time.
    if (ids == m_targetIds)
        return;
    m_targetIds = ids;
    m_targets.clear();
    // takeAt also removes the trailing stretch. Old holders are hidden at once and deleted when
    // control returns to the event loop.
    while (QLayoutItem *item = m_targetRow->takeAt(0)) {
        if (QWidget *holder = item->widget()) {
            holder->hide();
            holder->deleteLater();
        }
        delete item;
    }
    // One decision for all chips: either every chip carries its account's source tag or none does.
    const bool tagged = exportsheet::chipsShowTag(accounts);
    for (const Account &account : accounts) {
        auto *holder = new QWidget;
        auto *row = new QHBoxLayout(holder);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(5);
        auto *chip = new Chip(exportsheet::chipTitle(account), QString(), false, false, holder);
        chip->setObjectName(QStringLiteral("exportTarget-") + account.id);
        chip->setAccessibleName(exportsheet::chipTitle(account));
        const QString id = account.id;
        connect(chip, &QAbstractButton::clicked, this,
                [this, id] { m_model->setSelectedTargetAccountId(id); });
        row->addWidget(chip);
        if (tagged) {
            auto *tag = new SourceTag(account.sourceTag(), 8.5, holder);
            tag->setObjectName(QStringLiteral("exportTargetTag-") + account.id);
            row->addWidget(tag);
        }
        m_targetRow->addWidget(holder);
        m_targets.append(chip);
    }
    // The stretch keeps the chips packed to the left; the loop above removes it on the next
    // rebuild.
    m_targetRow->addStretch(1);
}

void HandoffExportSheet::apply()
{
    const ExportSheetModel &m = *m_model;
    // The import card appears only when at least one account is signed in.
    const bool offersImport = !m.signedInAccounts().isEmpty();
    m_importCard->setVisible(offersImport);
    rebuildTargets();
    for (int i = 0; i < m_targets.size(); ++i)
        m_targets[i]->setActive(m_targetIds.value(i) == m.selectedTargetAccountId());
    m_import->setText(L("一键导出并导入到 {0} 继续", m.targetEngineName()));
    m_import->setAccessibleName(m_import->text());
    m_import->setEnabled(m.canImport());
    m_progress->setVisible(m.seamlessSubmitting());
    // The progress values are set only while an import runs.
    if (m.seamlessSubmitting())
        m_progress->setValues(m.sourceName(), m.importTargetName(), m.handoffPhase(), m.handoffStartedAt(),
                              m.handoffIsLong());
    // A kept failure stays hidden while a new import is running.
    m_failure->setVisible(!m.seamlessSubmitting() && m.handoffFailure());
    if (m.handoffFailure())
        m_failure->setFailure(*m.handoffFailure());
    for (int i = 0; i < m_formats.size(); ++i)
        m_formats[i]->setActive(exportsheet::allFormats[i] == m.format());
    m_importError->setMessage(m.importError().value_or(QString()));
    m_importError->setVisible(m.importError().has_value());
    m_loading->setVisible(m.loading());
    m_error->setVisible(!m.loading() && m.error());
    m_error->setMessage(m.error().value_or(QString()));
    const bool previews = !m.loading() && !m.error();
    m_preview->setVisible(previews);
    const QString content = m.activeContent();
    // The preview is replaced only when the text differs, so an unrelated change keeps the
    // reader's selection and scroll position.
    if (m_preview->toPlainText() != content)
        m_preview->setPlainText(content);
    m_copy->setVisible(previews);
    m_copy->setText(m.copied() ? L("已复制") : L("复制内容"));
    m_copy->setAccessibleName(m_copy->text());
    // Save shows only with content, which matches the early return in save.
    m_save->setVisible(previews && !content.isEmpty());
    // Done is disabled during an import, on top of reject's guard against Escape.
    m_done->setEnabled(!m.seamlessSubmitting());
}
