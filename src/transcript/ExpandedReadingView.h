#pragma once

#include "transcript/core/ReaderActions.h"

#include <QDialog>
#include <QUuid>

class QToolButton;
class QPushButton;
class TranscriptProse;

// One passage opened for reading on its own; two passages with the same text
// are different sheets.
struct ExpandedPassage
{
    QUuid id;
    QString text;
    explicit ExpandedPassage(QString markdown) : id(QUuid::createUuid()), text(std::move(markdown)) {}
};

namespace expandedreading {
inline constexpr double minimumScale = 0.85;
inline constexpr double maximumScale = 1.7;
double smaller(double scale);
double larger(double scale);
// The callbacks inside the sheet: the presenter's open and export; quoting
// closes the sheet first; no sheet opens on the sheet; the rest default.
ReaderActions sheetActions(const ReaderActions &presenter, std::function<void()> dismiss);
} // namespace expandedreading

// A passage shown alone in a sheet with larger or smaller text and a copy
// button; quoting a selection from it closes it and quotes into the
// conversation.
class ExpandedReadingView final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ExpandedReadingView)
public:
    ExpandedReadingView(ExpandedPassage passage, ReaderActions actions, QWidget *parent = nullptr);
    const ExpandedPassage &passage() const { return m_passage; }
    TranscriptProse *prose() const { return m_prose; }
    QSize sizeHint() const override { return QSize(820, 720); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void refresh();
    ExpandedPassage m_passage;
    TranscriptProse *m_prose;
    QPushButton *m_done;
    QToolButton *m_smaller;
    QToolButton *m_larger;
    QToolButton *m_copy;
    QWidget *m_bar;
};
