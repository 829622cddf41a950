#pragma once

#include "github/core/GithubRules.h"
#include "ui-kit/Ink.h"
#include "ui-kit/Look.h"
#include "ui-kit/Typography.h"

#include <QFrame>
#include <QString>

class QLabel;
class QVBoxLayout;
class QAbstractButton;

// The pieces the GitHub sheets are built of.
namespace githubwidgets {
// The palette colour of a status or check tone.
InkColor Ink::*toneColor(githubrules::Tone tone);
// A label in a text style and palette colour; `selectable` lets the user
// copy it.
QLabel *text(const QString &text, TextStyle style, InkColor Ink::*color, QWidget *parent = nullptr,
             bool selectable = false, bool wraps = true);
// A row with a label at the leading edge and a value at the trailing one.
QWidget *labelledValue(const QString &label, const QString &value, QWidget *parent = nullptr);
// A button row of a section: symbol and label, the whole width.
QAbstractButton *rowButton(const QString &label, const QString &symbol, const QString &objectName,
                           QWidget *parent = nullptr);
// Gives a sheet's root the GitHub look: the paper background, the text
// colour and the accent as the highlight.
void applySheetStyle(QWidget *root);
} // namespace githubwidgets

// A section of a GitHub page: an optional header, rows on the surface
// colour with hairlines between them, and an optional footer.
class GithubSection final : public KitWidget
{
    Q_OBJECT
public:
    explicit GithubSection(const QString &header = QString(), const QString &footer = QString(),
                           QWidget *parent = nullptr);
    void addRow(QWidget *row);
    int rowCount() const { return m_rows; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QFrame *m_box;
    QVBoxLayout *m_boxLayout;
    int m_rows = 0;
};
