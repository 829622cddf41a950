/*
 * Builds a standalone window that shows a fixed Markdown sample through ReplyProse and routes the
 * sample's quote, expand and export actions back into the view. A quote fills a bar under the
 * scroll area. Expanding opens a sheet that uses the same actions. Exporting asks m_saveLocation
 * for a path inside a coroutine and writes the CSV text there. The action lambdas hold a QPointer
 * to the view, so a call that arrives after the view is gone does nothing.
 */
#include "transcript/web/ReaderDemoView.h"

#include "text/Localization.h"
#include "transcript/ExpandedReadingView.h"
#include "transcript/ReadingBrowser.h"
#include "transcript/core/ReadingResource.h"
#include "transcript/web/ReplyProse.h"
#include "ui-kit/FileChooser.h"
#include "ui-kit/Fonts.h"
#include "ui-kit/Look.h"
#include "ui-kit/PlainLabel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

// The sample covers a heading, a table with aligned columns, two code blocks, a block quote, a
// nested list, a task list, strikethrough, inline code and a link.
const QString ReaderDemoView::sample = QStringLiteral(
    "## 阅读体验示例\n\n"
    "**这是一段示例回复**，用来试用阅读功能：代码和表格可以单独复制，长内容可以展开阅读，"
    "选中文字后可以引用并追问。\n\n"
    "| 项目 | 之前 | 之后 |\n|:--|:-:|:-:|\n| 首屏时间 | 1,240 ms | 380 ms |\n| 内存占用 | 212 MB | 148 MB "
    "|\n"
    "| 滚动帧率 | 48 | 120 |\n\n"
    "### 运行方式\n\n"
    "```bash\n# 在项目目录下运行\necho \"reading demo\"\n```\n\n"
    "```swift\nstruct Passage {\n    let id: UUID\n    let text: String\n}\n```\n\n"
    "> 选中这段文字，然后点击“引用所选内容”，它会出现在下方的引用栏里。\n\n"
    "1. 打开一段长回复\n   - 列表会自动跟随最新输出\n   - 向上滚动时停止跟随\n2. 展开阅读\n\n"
    "- [x] 代码复制\n- [x] 表格导出\n- [ ] 更多主题\n\n"
    "~~旧的渲染方式~~ → **新的阅读页面**，支持 *斜体*、`行内代码` 和 [外部链接](https://example.org)。\n\n"
    "---\n\n祝阅读愉快。");

namespace {
// Made outside the coroutines (GCC cannot take string literals into a
// coroutine frame here).
QString suggestedExportName()
{
    return QStringLiteral("table.csv");
}

// A save dialog that proposes the given name and lists CSV files; the object name lets the dialog
// be found by name.
FileChoice exportChoice(const QString &suggested)
{
    FileChoice choice;
    choice.kind = FileChoice::Kind::saveFile;
    choice.title = L("导出表格");
    choice.proposed = suggested;
    choice.filter = QStringLiteral("CSV (*.csv)");
    choice.objectName = QStringLiteral("demoExportChooser");
    return choice;
}

QCoro::Task<QString> chosenPath(QWidget *parent, FileChoice choice)
{
    QCoro::Task<QStringList> choosing = chooseFiles(parent, std::move(choice));
    const QStringList chosen = co_await choosing;
    // An empty list gives an empty string through value(0), which saveExport treats as no export.
    co_return chosen.value(0);
}
} // namespace

ReaderDemoView::ReaderDemoView(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("readerDemo"));
    setWindowTitle(L("阅读示例"));
    setMinimumSize(640, 500);
    resize(840, 740);

    QPointer<ReaderDemoView> self(this);
    // Starts from the desktop actions and replaces only quote, expand and exportText.
    m_actions = desktopReaderActions();
    m_actions.quote = [self](const QString &passage) {
        if (self)
            self->setQuote(passage);
    };
    m_actions.expand = [self](const QString &passage) {
        if (!self)
            return;
        // The sheet gets a copy of the current actions, so quoting or exporting from inside it
        // still reaches this view; the sheet deletes itself when closed.
        ReaderActions inside = self->m_actions;
        auto *sheet = new ExpandedReadingView(ExpandedPassage(passage), inside, self);
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        sheet->open();
    };
    m_actions.exportText = [self](const QString &text) {
        if (self)
            self->exportText(text);
    };

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("readerDemoScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->viewport()->setAutoFillBackground(false);
    auto *holder = new QWidget(scroll);
    auto *centre = new QHBoxLayout(holder);
    centre->setContentsMargins(22, 22, 22, 22);
    // The reply is capped at 800 pixels wide and centred at the top of the scroll area.
    m_reply = new ReplyProse(sample, TextRole::of(TextRole::Kind::reply), m_actions, holder);
    m_reply->setMaximumWidth(800);
    centre->addWidget(m_reply, 0, Qt::AlignTop | Qt::AlignHCenter);
    scroll->setWidget(holder);
    column->addWidget(scroll, 1);

    m_quoteBar = new QWidget(this);
    m_quoteBar->setObjectName(QStringLiteral("demoQuotedText"));
    m_quoteBar->setAutoFillBackground(true);
    auto *bar = new QHBoxLayout(m_quoteBar);
    bar->setContentsMargins(14, 14, 14, 14);
    m_quoteText = new PlainLabel(m_quoteBar);
    m_quoteText->setObjectName(QStringLiteral("demoQuote"));
    m_quoteText->setWordWrap(true);
    m_quoteText->setFont(fonts::styledFont(TextStyle::caption));
    bar->addWidget(m_quoteText, 1);
    m_removeQuote = new QPushButton(L("移除引用"), m_quoteBar);
    m_removeQuote->setObjectName(QStringLiteral("demoRemoveQuote"));
    m_removeQuote->setAccessibleName(L("移除引用"));
    m_removeQuote->setFlat(true);
    connect(m_removeQuote, &QPushButton::clicked, this, [this] { setQuote(QString()); });
    bar->addWidget(m_removeQuote);
    column->addWidget(m_quoteBar);
    // The bar stays hidden until a quote arrives.
    m_quoteBar->hide();

    // The chooser takes the demo's window as it opens, before the first wait.
    m_saveLocation = [this](const QString &suggested) { return chosenPath(this, exportChoice(suggested)); };
}

void ReaderDemoView::setQuote(const QString &quote)
{
    m_quote = quote;
    // At most three lines of the quote show.
    const QStringList lines = quote.split(u'\n');
    // Lines past the third are cut: a five-line quote shows three lines, the last one ending in
    // "…".
    m_quoteText->setText(lines.mid(0, 3).join(u'\n') + (lines.size() > 3 ? QStringLiteral("…") : QString()));
    QPalette palette = m_quoteBar->palette();
    // The palette is set again on each call, so the bar follows the current look.
    palette.setColor(QPalette::Window, Look::shared().color(&Ink::surface));
    m_quoteBar->setPalette(palette);
    // An empty quote, as the remove button sends, hides the bar and clears m_quote.
    m_quoteBar->setVisible(!quote.isEmpty());
}

void ReaderDemoView::exportText(const QString &text)
{
    // With no save location set, export does nothing. The coroutine is started here and left to
    // finish on its own.
    if (m_saveLocation)
        saveExport(QPointer<ReaderDemoView>(this), text);
}

QCoro::Task<> ReaderDemoView::saveExport(QPointer<ReaderDemoView> self, QString text)
{
    // The chooser task is created before the first suspension, while the view is known to be
    // alive.
    QCoro::Task<QString> choosing = self->m_saveLocation(suggestedExportName());
    const QString path = co_await choosing;
    if (path.isEmpty())
        co_return;
    // The table was taken as the export was asked for, so it is written even
    // when the demo closed while the chooser was open; only a failure then
    // has nobody to be shown to.
    QString error;
    if (TextExportFile{text}.write(path, &error) || !self)
        co_return;
    self->showSaveFailure(error);
}

void ReaderDemoView::showSaveFailure(const QString &error)
{
    // The box is a child of the view and deletes itself when closed; open() shows it window-modal
    // without blocking.
    auto *box = new QMessageBox(QMessageBox::Warning, L("无法保存文件"), error, QMessageBox::Ok, this);
    box->setObjectName(QStringLiteral("demoSaveFailure"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    showPlainly(box);
    box->open();
}

void ReaderDemoView::paintEvent(QPaintEvent *)
{
    // Fills the whole view with the look's paper colour on every paint.
    QPainter(this).fillRect(rect(), Look::shared().color(&Ink::paper));
}
