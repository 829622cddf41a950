#include "workspace/detail/IndexDecoding.h"

#include "platform/JsonReader.h"
#include "platform/JsonSpans.h"

#include <QCryptographicHash>
#include <QtConcurrent/QtConcurrentMap>
#include <exception>

namespace {
// Conversations per piece: small enough that a piece's document stays in the
// cache, large enough that parsing it outweighs starting it.
constexpr qsizetype piece = 64;

struct Piece
{
    qsizetype first = 0; // index of its first conversation
    qsizetype count = 0;
    std::exception_ptr error;
    bool notJSON = false;
};
} // namespace

SessionIndex decodeSessionIndex(const QByteArray &body)
{
    const auto sessions = jsonspans::member(body, "sessions");
    const auto items = sessions ? jsonspans::elements(body, *sessions) : std::nullopt;
    if (!items || items->size() <= piece)
        return decodeJson<SessionIndex>(body);

    // Everything but the conversations, as one small document. Its members
    // decode before and after the conversations: an error of the ones before
    // wins over a conversation's, a conversation's over the ones after.
    QByteArray rest;
    rest.reserve(body.size() - (sessions->end - sessions->begin) + 2);
    rest.append(QByteArrayView(body).first(sessions->begin))
        .append("[]")
        .append(QByteArrayView(body).sliced(sessions->end));
    SessionIndex index;
    std::exception_ptr restError;
    bool restErrorFirst = false;
    try {
        index = decodeJson<SessionIndex>(rest);
    } catch (const DecodingError &error) {
        if (error.path().isEmpty())
            throw;
        restError = std::current_exception();
        restErrorFirst = !error.path().startsWith(u"activity") && !error.path().startsWith(u"warnings");
    }
    rest.clear();

    const qsizetype count = items->size();
    QList<Conversation> conversations(count);
    QList<Piece> pieces;
    for (qsizetype first = 0; first < count; first += piece)
        pieces.append(Piece{first, std::min(piece, count - first), {}, false});
    QtConcurrent::blockingMap(pieces, [&](Piece &p) {
        try {
            const jsonspans::Span from = (*items)[p.first], to = (*items)[p.first + p.count - 1];
            QByteArray text;
            text.reserve(to.end - from.begin + 2);
            text.append('[').append(QByteArrayView(body).sliced(from.begin, to.end - from.begin)).append(']');
            const QJsonValue value = JsonReader::parseValue(text);
            if (!value.isArray() || value.toArray().size() != p.count)
                throw DecodingError(QString(), QStringLiteral("not JSON"));
            const QJsonArray array = value.toArray();
            for (qsizetype i = 0; i < p.count; ++i) {
                try {
                    conversations[p.first + i] = JsonDecode<Conversation>::decode(array.at(i), QString());
                } catch (const DecodingError &error) {
                    rethrowUnder(error, QStringLiteral("sessions[%1]").arg(p.first + i));
                }
            }
        } catch (const DecodingError &error) {
            p.error = std::current_exception();
            p.notJSON = error.path().isEmpty();
        } catch (...) {
            p.error = std::current_exception();
            p.notJSON = true;
        }
    });
    // A piece that is no JSON makes the whole reply none.
    for (const Piece &p : pieces)
        if (p.notJSON)
            std::rethrow_exception(p.error);
    if (restErrorFirst)
        std::rethrow_exception(restError);
    for (const Piece &p : pieces)
        if (p.error)
            std::rethrow_exception(p.error);
    if (restError)
        std::rethrow_exception(restError);
    index.sessions = std::move(conversations);
    return index;
}

QByteArray bodyDigest(const QByteArray &body)
{
    // BLAKE2b from Qt itself: fast on long bodies, and a restore at start-up
    // needs no OpenSSL for it.
    return body.isEmpty() ? QByteArray() : QCryptographicHash::hash(body, QCryptographicHash::Blake2b_256);
}
