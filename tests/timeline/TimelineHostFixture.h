/*
 * Supplies test data and row views for the timeline host. `conversation` builds alternating user
 * and assistant turns with fixed timestamps, and `prepared` hands them to PreparedRound::build in
 * UTC. `stubs` gives the host a maker whose views are StubRow widgets. The maker's update reuses a
 * view only when the row kind matches, re-runs show so the height follows the new content, and
 * counts each reuse in `updates` so tests can tell reuse from recreation.
 */
#pragma once

// Conversations and stand-in row views for the timeline host's tests.

#include "model/Transcript.h"
#include "rounds/core/ChatTimelineRow.h"
#include "rounds/core/PreparedTranscript.h"
#include "timeline/TimelineHost.h"

#include <QDir>
#include <QWidget>

namespace hostfixture {
// Creates the render output folder under the test build directory if it is absent and returns it
// as an absolute path, so callers can append file names to it.
inline QString renders()
{
    const QString path = QStringLiteral(QT_TESTCASE_BUILDDIR "/../renders/timeline-host");
    QDir().mkpath(path);
    return QDir(path).absolutePath();
}

inline Transcript::Turn turn(const QString &id, const QString &role, const QString &text, const QDateTime &at)
{
    Transcript::Turn t;
    t.id = id;
    t.role = role;
    t.text = text;
    // Stored as UTC ISO text with milliseconds, so the same instant gives the same string whatever
    // zone `at` was given in.
    t.timestamp = at.toUTC().toString(Qt::ISODateWithMs);
    return t;
}

// `rounds` rounds of a prompt and a reply; every fifth round begins two
// hours after the one before it, so it carries a time divider.
inline QList<Transcript::Turn> conversation(int rounds, const QString &prefix = QStringLiteral("r"),
                                            QDateTime start = QDateTime(QDate(2026, 3, 2), QTime(9, 0),
                                                                        Qt::UTC))
{
    static const QString reply =
        QStringLiteral("The build fails because the target links a library that is not installed. "
                       "I changed the link line and ran the tests again.\n\n"
                       "- the first check passes\n- the second one too\n\n"
                       "构建现在可以通过，测试也全部通过了。");
    QList<Transcript::Turn> turns;
    QDateTime at = start;
    for (int i = 0; i < rounds; ++i) {
        if (i > 0)
            at = at.addSecs(i % 5 == 0 ? 7200 : 120);
        const QString id = prefix + QString::number(i);
        turns.append(turn(u"u-"_qs + id, QStringLiteral("user"),
                          QStringLiteral("Question %1: why does the build fail?").arg(i), at));
        QString text = reply;
        // Rounds 1, 4, 7 and so on append a fenced C++ block, so only some replies have a code
        // section.
        if (i % 3 == 1)
            text += QStringLiteral("\n\n```cpp\nint main() {\n    return 0;\n}\n```\n\nDone.");
        // The reply is stamped 30 seconds after its prompt; ids are u-<prefix><i> and
        // a-<prefix><i>, so a prefix keeps two conversations' ids apart.
        turns.append(turn(u"a-"_qs + id, QStringLiteral("assistant"), text, at.addSecs(30)));
    }
    return turns;
}

inline QList<PreparedRound> prepared(const QList<Transcript::Turn> &turns)
{
    return PreparedRound::build(turns, false, QTimeZone::utc());
}

// A row view of a known height: 40 points, prose one point per character
// of its section (so a growing reply grows its row), 80 for code.
class StubRow final : public QWidget
{
public:
    StubRow(const ChatTimelineRow &row, QWidget *parent) : QWidget(parent) { show(row); }
    void show(const ChatTimelineRow &row)
    {
        m_row = row;
        setObjectName(u"timelineRow-"_qs + row.id);
        m_height = 40;
        if (row.kind == ChatTimelineRow::Kind::proseSection) {
            qsizetype characters = 0;
            for (const auto &block : row.as<ChatTimelineRow::ProseSection>().blocks())
                characters += block.plain().size();
            // Total plain length of the blocks, floored at 20: 150 characters give 150 points, 5
            // characters give 20.
            m_height = std::max<int>(20, int(characters));
        } else if (row.kind == ChatTimelineRow::Kind::codeSection) {
            m_height = 80;
        }
        // Lets the enclosing layout pick up the new height when a reused view is shown a new row.
        updateGeometry();
    }
    const ChatTimelineRow &row() const { return m_row; }
    bool hasHeightForWidth() const override { return true; }
    // The width is ignored, so the height depends only on the row's content.
    int heightForWidth(int) const override { return m_height; }
    QSize sizeHint() const override { return QSize(300, m_height); }
    // Incremented by the maker's update each time this view is reused for a row.
    int updates = 0;

private:
    ChatTimelineRow m_row;
    int m_height = 40;
};

inline ConversationTimelineHost::RowViewMaker stubs()
{
    ConversationTimelineHost::RowViewMaker maker;
    maker.create = [](const ChatTimelineRow &row, QWidget *parent) -> QWidget * {
        return new StubRow(row, parent);
    };
    maker.update = [](QWidget *view, const ChatTimelineRow &row) {
        // The cast relies on every view passed in having come from `create` above.
        auto *stub = static_cast<StubRow *>(view);
        // A row of another kind is refused with false and the view is left untouched.
        if (stub->row().kind != row.kind)
            return false;
        stub->show(row);
        ++stub->updates;
        return true;
    };
    return maker;
}
} // namespace hostfixture
