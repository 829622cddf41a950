/*
 * Shows one passage in a modal reading dialog: a bar with a done button, text size buttons and a
 * copy button above a scrolling, centred prose column. The size buttons only write a new scale to
 * the shared defaults, clamped by smaller and larger. The prose gets the caller's actions through
 * sheetActions, so quoting closes the dialog before passing the passage on. refresh sets every
 * text, font, colour and icon, and runs once on construction and again on each look or language
 * change.
 */
#include "transcript/ExpandedReadingView.h"

#include "platform/Defaults.h"
#include "text/Localization.h"
#include "transcript/CentredReadingColumn.h"
#include "transcript/TranscriptProse.h"
#include "ui-kit/Fonts.h"
#include "ui-kit/Look.h"
#include "ui-kit/PlainLabel.h"
#include "ui-kit/Surfaces.h"
#include "ui-kit/Symbols.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace expandedreading {
double smaller(double scale)
{
    // Each step is 0.1, clamped at the bounds: from 1.0 smaller gives 0.9, and at the minimum it
    // stays there.
    return std::max(scale - 0.1, minimumScale);
}

double larger(double scale)
{
    return std::min(scale + 0.1, maximumScale);
}

ReaderActions sheetActions(const ReaderActions &presenter, std::function<void()> dismiss)
{
    // Open, export and open-with-system pass through unchanged; only quote and expand differ
    // inside the sheet.
    ReaderActions actions(presenter.openWithSystem);
    actions.open = presenter.open;
    actions.exportText = presenter.exportText;
    // Quoting dismisses the sheet first and then quotes; either function may be empty and is then
    // skipped.
    actions.quote = [quote = presenter.quote, dismiss = std::move(dismiss)](const QString &passage) {
        if (dismiss)
            dismiss();
        if (quote)
            quote(passage);
    };
    // Expanding does nothing inside the reader.
    actions.expand = [](const QString &) {};
    return actions;
}
} // namespace expandedreading

namespace {
QToolButton *toolButton(const QString &name, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(name);
    button->setAutoRaise(true);
    button->setFixedSize(28, 26);
    button->setFocusPolicy(Qt::StrongFocus);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}
} // namespace

ExpandedReadingView::ExpandedReadingView(ExpandedPassage passage, ReaderActions actions, QWidget *parent)
    : QDialog(parent), m_passage(std::move(passage))
{
    setObjectName(QStringLiteral("expandedReading"));
    setWindowModality(Qt::WindowModal);
    setMinimumSize(580, 500);
    resize(820, 720);

    // The guarded pointer makes a quote that fires after the dialog is destroyed skip accept.
    QPointer<ExpandedReadingView> self(this);
    const ReaderActions inside = expandedreading::sheetActions(actions, [self] {
        if (self)
            self->accept();
    });

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_bar = new QWidget(this);
    m_bar->setObjectName(QStringLiteral("expandedReadingBar"));
    auto *bar = new QHBoxLayout(m_bar);
    bar->setContentsMargins(14, 10, 14, 10);
    bar->setSpacing(14);
    m_done = new QPushButton(m_bar);
    m_done->setObjectName(QStringLiteral("expandedReadingDone"));
    m_done->setFlat(true);
    m_done->setCursor(Qt::PointingHandCursor);
    connect(m_done, &QPushButton::clicked, this, &QDialog::accept);
    bar->addWidget(m_done);
    bar->addStretch(1);
    m_smaller = toolButton(QStringLiteral("expandedReadingSmaller"), m_bar);
    m_larger = toolButton(QStringLiteral("expandedReadingLarger"), m_bar);
    m_copy = toolButton(QStringLiteral("expandedReadingCopy"), m_bar);
    // Each click reads the stored scale and writes one step up or down.
    connect(m_smaller, &QToolButton::clicked, this, [] {
        Defaults::shared().set(transcriptprose::fontScaleKey,
                               expandedreading::smaller(transcriptprose::storedScale()));
    });
    connect(m_larger, &QToolButton::clicked, this, [] {
        Defaults::shared().set(transcriptprose::fontScaleKey,
                               expandedreading::larger(transcriptprose::storedScale()));
    });
    connect(m_copy, &QToolButton::clicked, this, [this] { copyToClipboard(m_passage.text, true); });
    bar->addWidget(m_smaller);
    bar->addWidget(m_larger);
    bar->addWidget(m_copy);
    column->addWidget(m_bar);

    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("expandedReadingScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    // A resizable widget without a horizontal bar gives the column the viewport's width, so the
    // prose wraps instead of scrolling sideways.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The viewport does not fill its background, so the paper colour painted by the dialog shows
    // behind the prose.
    scroll->viewport()->setAutoFillBackground(false);
    m_prose = new TranscriptProse(m_passage.text, TextRole::of(TextRole::Kind::reply), false, false, inside);
    m_prose->setObjectName(QStringLiteral("expandedReadingProse"));
    // The column is at most 860 wide, insets included, with 24 on every side.
    auto *holder = new CentredReadingColumn(m_prose, 860, 24, scroll);
    holder->setAutoFillBackground(false);
    scroll->setWidget(holder);
    column->addWidget(scroll, 1);

    hapticScope(this, QStringLiteral("expanded-reading"));
    connect(&Look::shared(), &Look::changed, this, &ExpandedReadingView::refresh);
    connect(&Translator::shared(), &Translator::languageChanged, this, &ExpandedReadingView::refresh);
    // The initial call sets the texts and icons that the constructor leaves empty.
    refresh();
}

void ExpandedReadingView::refresh()
{
    const Look &look = Look::shared();
    setWindowTitle(L("阅读视图"));
    m_done->setText(L("完成"));
    m_done->setAccessibleName(L("完成"));
    m_done->setFont(fonts::styledFont(TextStyle::body, FontWeight::medium));
    QPalette palette = m_done->palette();
    palette.setColor(QPalette::ButtonText, look.color(&Ink::accent));
    m_done->setPalette(palette);
    const QColor muted = look.color(&Ink::muted);
    // The symbol and label are kept as plain strings and turned into an icon and a localized name
    // on each refresh, so a look or language change updates all three buttons.
    const struct
    {
        QToolButton *button;
        const char *symbol;
        const char *label;
    } tools[] = {{m_smaller, "textformat.size.smaller", "缩小文字"},
                 {m_larger, "textformat.size.larger", "放大文字"},
                 {m_copy, "doc.on.doc", "复制"}};
    for (const auto &tool : tools) {
        tool.button->setIcon(Symbols::icon(QString::fromLatin1(tool.symbol), muted, 16));
        tool.button->setAccessibleName(L(tool.label));
        setPlainToolTip(tool.button, L(tool.label));
    }
    update();
}

void ExpandedReadingView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const Look &look = Look::shared();
    painter.fillRect(rect(), look.color(&Ink::paper));
    // A one-pixel line in the line colour is drawn at the bar's bottom edge, under the whole
    // width.
    painter.fillRect(QRect(0, m_bar->geometry().bottom(), width(), 1), look.color(&Ink::line));
}
