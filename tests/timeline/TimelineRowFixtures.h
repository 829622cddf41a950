/*
 * Builds ChatTimelineRow values for the row view tests. `row` fills the fields every kind shares.
 * The per-kind helpers parse markdown with TranscriptMarkdown and point the row at the first part
 * of the wanted kind, naming it after the turn id plus a kind suffix. `pngBytes` draws a gradient
 * picture and encodes it as PNG for image rows.
 */
#pragma once

#include "rounds/core/ChatTimelineRow.h"
#include "transcript/core/TranscriptMarkdown.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>

// Rows of a timeline as the builder makes them, for the row view tests.
namespace rowfixtures {

inline ChatTimelineRow row(const QString &id, ChatTimelineRow::Kind kind, ChatTimelineRow::Payload payload,
                           std::optional<QString> roundID = QStringLiteral("round-1"))
{
    ChatTimelineRow made;
    made.id = id;
    made.roundID = std::move(roundID);
    made.kind = kind;
    made.payload = std::move(payload);
    return made;
}

inline PreparedUserTurn userTurn(const QString &id, const QString &text)
{
    Transcript::Turn turn;
    turn.id = id;
    turn.role = QStringLiteral("user");
    turn.text = text;
    // PreparedUserTurn::make does the preparing; no timestamp is set on the turn.
    return PreparedUserTurn::make(turn);
}

inline ChatTimelineRow userRow(const PreparedUserTurn &turn)
{
    // The id is "user-" plus the turn id, and the payload wraps this one turn.
    return row(QStringLiteral("user-") + turn.turn.id, ChatTimelineRow::Kind::userMessage,
               ChatTimelineRow::UserMessage{{turn}, 0});
}

// The first section of `kind` in the parsed text.
inline ChatTimelineRow::Section section(const QString &turnID, const QString &text,
                                        TranscriptMarkdown::Section::Kind kind)
{
    const TranscriptMarkdownPtr document = TranscriptMarkdown::document(text, false);
    ChatTimelineRow::Section made;
    made.turnID = turnID;
    made.document = document;
    // If parsing gives no document, or no part matches, the section keeps only turnID and
    // document, with position and contentHash left as default-constructed.
    for (qsizetype i = 0; document && i < document->sections().size(); ++i) {
        if (document->sections().at(i).kind == kind) {
            made.position = i;
            made.contentHash = document->sections().at(i).contentHash;
            // Stops at the first match, so with two prose parts the row covers only the first.
            break;
        }
    }
    return made;
}

inline ChatTimelineRow proseRow(const QString &turnID, const QString &text)
{
    ChatTimelineRow::ProseSection prose;
    // Assigning through the base reference copies only the shared Section fields into the payload,
    // leaving the prose-only fields to be set next.
    static_cast<ChatTimelineRow::Section &>(prose) =
        section(turnID, text, TranscriptMarkdown::Section::Kind::prose);
    // Holds the whole source text, not just the chosen section.
    prose.fullContent = text;
    return row(turnID + QStringLiteral("-prose"), ChatTimelineRow::Kind::proseSection, prose);
}

inline ChatTimelineRow codeRow(const QString &turnID, const QString &text, const QString &language)
{
    ChatTimelineRow::CodeSection code;
    static_cast<ChatTimelineRow::Section &>(code) =
        section(turnID, text, TranscriptMarkdown::Section::Kind::code);
    code.language = language;
    return row(turnID + QStringLiteral("-code"), ChatTimelineRow::Kind::codeSection, code);
}

inline ChatTimelineRow tableRow(const QString &turnID, const QString &text)
{
    ChatTimelineRow::TableSection table;
    static_cast<ChatTimelineRow::Section &>(table) =
        section(turnID, text, TranscriptMarkdown::Section::Kind::table);
    return row(turnID + QStringLiteral("-table"), ChatTimelineRow::Kind::tableSection, table);
}

inline ChatTimelineRow footerRow(const QString &turnID, const QString &content,
                                 std::optional<QString> footnote)
{
    return row(turnID + QStringLiteral("-footer"), ChatTimelineRow::Kind::assistantFooter,
               ChatTimelineRow::AssistantFooter{turnID, content, std::move(footnote)});
}

// A small picture as PNG bytes: a gradient, so a render shows it plainly.
inline QByteArray pngBytes(int width, int height, QColor from = QColor(0x4a, 0x7b, 0xd0),
                           QColor to = QColor(0xe8, 0xa8, 0x5a))
{
    QImage image(width, height, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, width, height);
    gradient.setColorAt(0, from);
    gradient.setColorAt(1, to);
    painter.fillRect(image.rect(), gradient);
    // A translucent white circle at 70% across and 30% down, radius 12% of the width; for 100 by
    // 50 it sits at (70, 15) with radius 12.
    painter.setBrush(QColor(255, 255, 255, 160));
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QPointF(width * 0.7, height * 0.3), width * 0.12, width * 0.12);
    // Painting has to end before the image is saved.
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // The buffer writes over `bytes`, so the returned array holds the encoded PNG.
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace rowfixtures
