#pragma once

#include <QFlags>
#include <QList>
#include <QString>
#include <QStringView>

// The inline styles a Markdown run can carry.
enum class InlineIntent : quint8
{
    emphasis = 1,
    strong = 2,
    code = 4,
    strikethrough = 8,
};
Q_DECLARE_FLAGS(InlineIntents, InlineIntent)
Q_DECLARE_OPERATORS_FOR_FLAGS(InlineIntents)

// One stretch of equally styled characters of an AttributedText.
struct TextRun
{
    qsizetype start = 0;  // in UTF-16 units
    qsizetype length = 0; // in UTF-16 units
    InlineIntents intents;
    QString link;  // the link address as written, empty when none
    QString image; // the image address, empty when none

    bool sameAttributes(const TextRun &other) const
    {
        return intents == other.intents && link == other.link && image == other.image;
    }
    bool operator==(const TextRun &) const = default;
};

// Characters with attribute runs: the runs cover the text without gaps, in
// order, and two neighbouring runs never carry the same attributes. A plain
// text has one run without attributes (none when it is empty).
class AttributedText final
{
public:
    AttributedText() = default;
    explicit AttributedText(QString plain);

    const QString &string() const { return m_string; }
    const QList<TextRun> &runs() const { return m_runs; }
    bool isEmpty() const { return m_string.isEmpty(); }
    qsizetype size() const { return m_string.size(); }
    QStringView runText(const TextRun &run) const { return QStringView(m_string).mid(run.start, run.length); }

    // Appends characters with the attributes of `style` (its start and
    // length are ignored), merging with the last run when they match.
    void append(QStringView text, const TextRun &style = {});
    // The first `length` characters, attributes kept.
    AttributedText left(qsizetype length) const;
    // Everything after the first `count` characters, attributes kept.
    AttributedText removedFirst(qsizetype count) const;

    // Builds from finished parts (the parser's fast path); the caller
    // guarantees the run invariants above.
    static AttributedText fromParts(QString text, QList<TextRun> runs);

    bool operator==(const AttributedText &) const = default;

private:
    QString m_string;
    QList<TextRun> m_runs;
};
