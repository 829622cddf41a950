/*
 * Builds the preview of an approval's file edits and rebuilds it whole on every change. refresh
 * clears the layout, lists the gaps that approvalpatch::gaps reports in danger colour, then adds
 * one block per file. The set m_open holds the indexes of expanded files. It is the only state
 * that changes after construction: toggle flips it, then redraws.
 */
#include "runs/ApprovalPatchView.h"

#include "platform/Haptics.h"
#include "runs/AcceptanceViews.h"
#include "runs/core/PatchPreview.h"
#include "runs/detail/RunViewKit.h"
#include "ui-kit/Counts.h"
#include "ui-kit/InkLabel.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

ApprovalPatchView::ApprovalPatchView(JobApproval::Patch patch, QWidget *parent)
    : KitWidget(parent), m_patch(std::move(patch)), m_layout(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("approvalPatch"));
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(10);
    refresh();
}

// Flips the index's membership in m_open, so a second click on the same file collapses it again;
// the redraw then asks shownLines for the longer or shorter list.
void ApprovalPatchView::toggle(int index)
{
    if (m_open.contains(index))
        m_open.remove(index);
    else
        m_open.insert(index);
    refresh();
    Haptics::play(HapticKind::action);
}

void ApprovalPatchView::refresh()
{
    runview::clear(m_layout);
    const QFont metadata = runview::role(TextRole::Kind::metadata);
    const QStringList gaps = approvalpatch::gaps(m_patch);
    // With no gaps the accessible name is empty; with two gaps it is both texts on separate lines.
    setAccessibleName(gaps.isEmpty() ? QString() : gaps.join(u'\n'));
    for (const QString &gap : gaps) {
        auto *row = new QHBoxLayout;
        row->setSpacing(6);
        row->addWidget(runview::symbol(QStringLiteral("exclamationmark.triangle"), &Ink::danger, 12, this), 0,
                       Qt::AlignTop);
        auto *text = inkLabel(gap, metadata, &Ink::danger, this);
        text->setObjectName(QStringLiteral("approvalPatchGap"));
        text->setWordWrap(true);
        row->addWidget(text, 1);
        m_layout->addLayout(row);
    }
    for (int i = 0; i < m_patch.files.size(); ++i) {
        const JobApproval::Patch::File &file = m_patch.files.at(i);
        auto *block = new QVBoxLayout;
        block->setSpacing(4);
        auto *header = new QHBoxLayout;
        header->setSpacing(6);
        const auto badge = approvalpatch::badge(file);
        auto *badgeLabel = inkLabel(badge.text, metadata, Ink::field(badge.color), this);
        // The file index in object names keeps each file's widgets apart, e.g.
        // approvalPatchBadge-0 and approvalPatchBadge-1.
        badgeLabel->setObjectName(QStringLiteral("approvalPatchBadge-%1").arg(i));
        header->addWidget(badgeLabel, 0, Qt::AlignTop);
        auto *path = inkLabel(file.path, runview::role(TextRole::Kind::code), &Ink::text, this);
        path->setWordWrap(true);
        path->setTextInteractionFlags(Qt::TextSelectableByMouse);
        header->addWidget(path, 1);
        if (approvalpatch::showsCounts(file)) {
            const auto [added, removed] = approvalpatch::counts(file);
            header->addWidget(new ChangeCounts(added, removed, this), 0, Qt::AlignTop);
        }
        block->addLayout(header);
        // A moved file shows its new path on a line of its own below the header.
        if (file.movedTo)
            block->addWidget(inkLabel(QStringLiteral("→ ") + *file.movedTo,
                                      runview::role(TextRole::Kind::code), &Ink::text, this));
        for (const QString &note : approvalpatch::fileNotes(file)) {
            auto *line = inkLabel(note, metadata, &Ink::danger, this);
            line->setObjectName(QStringLiteral("approvalPatchNote-%1").arg(i));
            block->addWidget(line);
        }
        const QStringList shown = approvalpatch::shownLines(file, m_open.contains(i));
        if (!shown.isEmpty()) {
            // Lines are coloured by their first character unless the file is marked unparsed; a
            // missing flag counts as parsed.
            auto *lines = new MarkedLines(shown, !file.unparsed.value_or(false), this);
            lines->setObjectName(QStringLiteral("approvalPatchLines-%1").arg(i));
            // Longer lists sit in a borderless scroll area capped at kScrollHeight, so one large
            // file cannot push the others out of view; shorter lists are added directly.
            if (shown.size() > approvalpatch::kScrollAbove) {
                auto *scroll = new QScrollArea(this);
                scroll->setObjectName(QStringLiteral("approvalPatchScroll-%1").arg(i));
                scroll->setWidgetResizable(true);
                scroll->setFrameShape(QFrame::NoFrame);
                scroll->setWidget(lines);
                scroll->setMaximumHeight(approvalpatch::kScrollHeight);
                block->addWidget(scroll);
            } else {
                block->addWidget(lines);
            }
        }
        // toggleTitle decides whether a file gets a toggle at all; with no title, no button is
        // added.
        if (const auto title = approvalpatch::toggleTitle(file, m_open.contains(i))) {
            auto *button = new QPushButton(*title, this);
            button->setObjectName(QStringLiteral("approvalPatchToggle-%1").arg(i));
            button->setAccessibleName(*title);
            button->setFlat(true);
            button->setMinimumHeight(32);
            button->setFont(metadata);
            runview::setColor(button, &Ink::muted);
            // Capturing the index, not the file, keeps the click meaningful after refresh rebuilds
            // every block.
            connect(button, &QPushButton::clicked, this, [this, i] { toggle(i); });
            block->addWidget(button, 0, Qt::AlignLeft);
        }
        m_layout->addLayout(block);
    }
}
