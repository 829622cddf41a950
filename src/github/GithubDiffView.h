#pragma once

#include "github/core/GithubDiffText.h"
#include "github/core/GithubRecords.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QPlainTextEdit;

// Puts one file's part of a diff into a read-only text view: added lines in
// the success colour, removed lines in the danger colour, the rest plain.
namespace githubdifftext {
void show(QPlainTextEdit *view, const QString &patch);
} // namespace githubdifftext

// The sheet that shows one diff: a file locator when the diff holds two or
// more files, the chosen file's part, monospaced and scrolling both ways,
// the untracked files the diff leaves out, and a note when the diff was
// longer than what is shown.
class GithubDiffView final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(GithubDiffView)
public:
    explicit GithubDiffView(GithubDiff diff, QWidget *parent = nullptr);

    const QList<githubdiff::Section> &sections() const { return m_sections; }
    int selectedFile() const { return m_selected; }
    void setSelectedFile(int index);
    QPlainTextEdit *textView() const { return m_text; }

private:
    void showSelected();
    void restyle();
    GithubDiff m_diff;
    QList<githubdiff::Section> m_sections;
    int m_selected = 0;
    QComboBox *m_picker = nullptr;
    QWidget *m_code;
    QLabel *m_untracked = nullptr;
    QLabel *m_empty;
    QLabel *m_long = nullptr;
    QPlainTextEdit *m_text;
};
