/*
 * Shows a diff in a modal sheet one file section at a time, colouring added and removed runs. The
 * constructor splits the diff text into sections, then builds the bar, a file picker when there
 * are two or more sections, and the code area holding the untracked list, the text view, the empty
 * note and the long-diff note. setSelectedFile and the picker keep each other in step, and
 * showSelected reloads the text view from m_selected; a look change restyles and reloads it too.
 */
#include "github/GithubDiffView.h"

#include "github/GithubWidgets.h"
#include "text/Localization.h"
#include "ui-kit/Buttons.h"
#include "ui-kit/Fonts.h"
#include "ui-kit/PlainLabel.h"
#include "ui-kit/Surfaces.h"

#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QVBoxLayout>

namespace githubdifftext {

void show(QPlainTextEdit *view, const QString &patch)
{
    QTextDocument *document = view->document();
    // Clearing first makes each call replace the document rather than append to it.
    document->clear();
    QTextCursor cursor(document);
    // All runs go in inside one edit block, so the document takes them as a single change.
    cursor.beginEditBlock();
    // The plain format sets no colour, so it follows the palette's text colour that restyle sets.
    QTextCharFormat plain;
    QTextCharFormat added;
    // Colours are read from the current look at call time, which is why a look change shows the
    // section again.
    added.setForeground(ink(&Ink::success));
    QTextCharFormat removed;
    removed.setForeground(ink(&Ink::danger));
    for (const githubdiff::Run &run : githubdiff::runs(patch)) {
        // Any run kind other than added or removed gets the plain format.
        const QTextCharFormat &format = run.kind == githubdiff::RunKind::added     ? added
                                        : run.kind == githubdiff::RunKind::removed ? removed
                                                                                   : plain;
        cursor.insertText(run.text, format);
    }
    cursor.endEditBlock();
}

} // namespace githubdifftext

GithubDiffView::GithubDiffView(GithubDiff diff, QWidget *parent)
    : QDialog(parent), m_diff(std::move(diff)), m_sections(githubdiff::sections(m_diff.text))
{
    setObjectName(QStringLiteral("githubDiffSheet"));
    hapticScope(this, QStringLiteral("github-diff"));
    setWindowTitle(QStringLiteral("Diff"));
    setAccessibleName(QStringLiteral("Diff"));
    // Window-modal blocks only the parent window, not the whole application.
    setWindowModality(Qt::WindowModal);
    setMinimumSize(650, 460);
    resize(900, 680);
    githubwidgets::applySheetStyle(this);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 12, 0, 0);
    layout->setSpacing(8);

    auto *bar = new QHBoxLayout;
    bar->setContentsMargins(16, 0, 16, 0);
    auto *done = new KitButton(L("完成"), ButtonRole::secondary, true, false, this);
    done->setObjectName(QStringLiteral("githubDiffDone"));
    done->setAccessibleName(L("完成"));
    connect(done, &QAbstractButton::clicked, this, &QDialog::accept);
    bar->addWidget(done);
    bar->addStretch(1);
    QLabel *title =
        githubwidgets::text(QStringLiteral("Diff"), TextStyle::headline, &Ink::text, this, false, false);
    bar->addWidget(title);
    bar->addStretch(1);
    // Spacing as wide as the done button balances the bar so the title sits in the middle.
    bar->addSpacing(done->sizeHint().width());
    layout->addLayout(bar);

    // With a single section no picker is made and m_picker stays null, which setSelectedFile
    // checks for.
    if (m_sections.size() >= 2) {
        m_picker = new QComboBox(this);
        m_picker->setObjectName(QStringLiteral("diffFilePicker"));
        m_picker->setAccessibleName(L("定位文件"));
        setPlainToolTip(m_picker, L("定位文件"));
        for (qsizetype i = 0; i < m_sections.size(); ++i)
            m_picker->addItem(m_sections.at(i).title, int(i));
        connect(m_picker, &QComboBox::currentIndexChanged, this,
                [this](int index) { setSelectedFile(index); });
        auto *row = new QHBoxLayout;
        row->setContentsMargins(16, 0, 16, 0);
        row->addWidget(
            githubwidgets::text(L("定位文件"), TextStyle::callout, &Ink::muted, this, false, false));
        row->addWidget(m_picker, 1);
        layout->addLayout(row);
    }

    m_code = new QWidget(this);
    m_code->setObjectName(QStringLiteral("githubDiffCode"));
    m_code->setAutoFillBackground(true);
    auto *code = new QVBoxLayout(m_code);
    code->setContentsMargins(16, 16, 16, 16);
    code->setSpacing(12);
    // The untracked list shows only when the diff names untracked files.
    if (!m_diff.untracked.isEmpty()) {
        m_untracked =
            githubwidgets::text(L("未跟踪文件未包含在 Diff 中：") + u'\n' + m_diff.untracked.join(u'\n'),
                                TextStyle::callout, &Ink::text, m_code, true);
        m_untracked->setObjectName(QStringLiteral("githubDiffUntracked"));
        code->addWidget(m_untracked);
    }
    m_text = new QPlainTextEdit(m_code);
    m_text->setObjectName(QStringLiteral("githubDiffText"));
    m_text->setAccessibleName(QStringLiteral("Diff"));
    m_text->setReadOnly(true);
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // Without wrapping, long lines scroll sideways instead of breaking.
    m_text->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_text->setFrameShape(QFrame::NoFrame);
    m_text->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_text->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    code->addWidget(m_text, 1);
    // The empty note replaces the text view whenever the selection is out of range, for instance
    // when there are no sections.
    m_empty = githubwidgets::text(L("没有已跟踪文件的改动"), TextStyle::callout, &Ink::muted, m_code);
    m_empty->setObjectName(QStringLiteral("githubDiffEmpty"));
    code->addWidget(m_empty);
    code->addStretch(0);
    // The long-diff note is decided from the whole diff text, not from the shown section.
    if (githubdiff::exceedsLimit(m_diff.text)) {
        m_long = githubwidgets::text(L("Diff 较长，仅展示前 200000 字符，请在 GitHub 查看完整内容。"),
                                     TextStyle::callout, &Ink::muted, m_code);
        m_long->setObjectName(QStringLiteral("githubDiffLong"));
        code->addWidget(m_long);
    }
    layout->addWidget(m_code, 1);
    restyle();
    // m_selected starts at 0, so the first section shows; with no sections the empty note shows
    // instead.
    showSelected();
    // A new look recolours the runs too.
    connect(&Look::shared(), &Look::changed, this, [this] {
        restyle();
        showSelected();
    });
    setFocus();
}

void GithubDiffView::setSelectedFile(int index)
{
    // Returning on the same index also ends the loop when setCurrentIndex below emits
    // currentIndexChanged back into this method.
    if (index == m_selected)
        return;
    m_selected = index;
    // A call from outside moves the picker along; a call from the picker finds it already at that
    // index.
    if (m_picker && m_picker->currentIndex() != index)
        m_picker->setCurrentIndex(index);
    showSelected();
}

void GithubDiffView::showSelected()
{
    // Any index outside the sections, such as -1, counts as no file.
    const bool valid = m_selected >= 0 && m_selected < m_sections.size();
    m_text->setVisible(valid);
    m_empty->setVisible(!valid);
    if (valid)
        githubdifftext::show(m_text, m_sections.at(m_selected).text);
    else
        m_text->clear();
    // Another file starts at the top left.
    m_text->verticalScrollBar()->setValue(0);
    m_text->horizontalScrollBar()->setValue(0);
    m_text->moveCursor(QTextCursor::Start);
}

void GithubDiffView::restyle()
{
    // The sheet style is applied again because restyle also runs on look changes.
    githubwidgets::applySheetStyle(this);
    QPalette code = m_code->palette();
    code.setColor(QPalette::Window, ink(&Ink::codeBackground));
    code.setColor(QPalette::Base, ink(&Ink::codeBackground));
    code.setColor(QPalette::Text, ink(&Ink::text));
    m_code->setPalette(code);
    // The text view gets the same palette so its background and text colour match the code area.
    m_text->setPalette(code);
    // The font is set again on each restyle so it follows the current look's fonts.
    m_text->setFont(fonts::styledFont(TextStyle::caption, std::nullopt, FontDesign::monospaced));
}
