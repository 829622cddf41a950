#pragma once

#include "model/RelayChannel.h"
#include "relay/RelayError.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <optional>

using HeaderList = QList<QPair<QByteArray, QByteArray>>;

// The sealed channel of one pairing and its two wire formats: the request
// envelope and the record-framed reply. Every operation is pure. The host
// server opens envelopes and writes replies in exactly this form.
//
// Envelope (kind 1): kind ‖ device id (16) ‖ nonce (12) ‖ ciphertext ‖ tag (16),
// sealed with the request key and aad(host, device, request word).
// Reply: records of [length L (u32 BE, L ≥ 16) ‖ flag (1 = final) ‖ L sealed
// bytes], keyed by HKDF(replyKey, salt = envelope nonce, info = record info),
// nonce = 4 zero bytes ‖ record counter (u64 BE). The joined plaintexts are
// [H (u32 BE) ‖ header JSON {"status", "headers"} ‖ body].
namespace RelayCrypto {
// Protocol constants shared with the host server. The label has 18
// characters, the direction words 7, 5 and 11, the record info 25 bytes.
inline constexpr char label[] = "virurevor-relay-v1";
inline constexpr char requestWord[] = "request";
inline constexpr char replyWord[] = "reply";
inline constexpr char finalReplyWord[] = "reply-final";
inline constexpr char recordInfo[] = "virurevor-relay-v1 record";

inline constexpr char kindDevice = 1;
inline constexpr char kindRedeem = 2;
inline constexpr int envelopeOverhead = 1 + 16 + 12 + 16;

// The longest sealed record a reader accepts. Records are authenticated only
// once they are whole, so without a cap a relay could make us buffer any
// amount of unauthenticated bytes; host servers write records far smaller.
inline constexpr qint64 maxRecordLength = 4 * 1024 * 1024;

QByteArray derive(const QByteArray &sharedSecret, const QByteArray &salt, const QByteArray &name);
QByteArray aad(const QString &hostID, const QByteArray &device, const QByteArray &direction);
// ChaCha20-Poly1305; the result is ciphertext ‖ tag, without the nonce.
QByteArray seal(const QByteArray &plaintext, const QByteArray &key, const QByteArray &nonce, const QByteArray &aad);
// Throws RelayError::malformed for fewer than 16 bytes and
// Crypto::AuthenticationError when the box does not authenticate.
QByteArray open(const QByteArray &sealed, const QByteArray &key, const QByteArray &nonce, const QByteArray &aad);
QByteArray randomNonce();
// [u32 BE length ‖ {"id","ts","method","path","headers"} ‖ body].
QByteArray request(const QByteArray &method, const QString &path, const HeaderList &headers, const QByteArray &body);
QByteArray recordKey(const RelayChannel &channel, const QByteArray &requestNonce);
QByteArray recordNonce(quint64 counter);
QByteArray openRecord(const QByteArray &sealed, quint64 counter, bool final, const QByteArray &key,
                      const RelayChannel &channel);
// One framed record (length, flag, sealed part): what a host writes.
QByteArray sealRecord(const QByteArray &plaintext, quint64 counter, bool final, const QByteArray &key,
                      const RelayChannel &channel);

struct Envelope
{
    QByteArray bytes;
    QByteArray nonce;
};
// A kind-1 envelope of a request plaintext for the channel.
Envelope sealEnvelope(const RelayChannel &channel, const QByteArray &plaintext);
// The same into `into`, whose buffers are reused when they have room (and
// are not shared): a caller that seals one body after another allocates once.
void sealEnvelope(const RelayChannel &channel, const QByteArray &plaintext, Envelope &into);
// The envelope of `request(method, path, headers, body)`, with the plaintext
// written straight into the envelope's buffer and sealed in place: one buffer
// of the body's size and one copy of the body.
Envelope sealRequest(const RelayChannel &channel, const QByteArray &method, const QString &path,
                     const HeaderList &headers, const QByteArray &body);
// Opens a kind-1 envelope of the channel's device into `plaintext` (its
// buffer reused like `into` above), as the host does. Throws
// RelayError::malformed for anything but such an envelope and
// Crypto::AuthenticationError when it does not open.
void openEnvelope(const RelayChannel &channel, const QByteArray &envelope, QByteArray &plaintext);

// Appends one framed record of `size` plaintext bytes to `stream`, sealed
// where it lies: what a host writes, without a buffer per record.
void appendRecord(QByteArray &stream, const char *plaintext, qsizetype size, quint64 counter, bool final,
                  const QByteArray &key, const RelayChannel &channel);

struct Reply
{
    int status = 0;
    HeaderList headers;
    QByteArray body;
};
// Opens a complete record-framed reply.
Reply reply(const QByteArray &data, const RelayChannel &channel, const QByteArray &requestNonce);
// Reads the reply header out of a joined plaintext once it is complete:
// none while more bytes are needed; `headerEnd` is where the body begins.
std::optional<Reply> replyHead(const QByteArray &plaintext, qsizetype *headerEnd);

// The error of a relay answer whose status is not 200.
RelayError failure(int status, const QByteArray &body);
} // namespace RelayCrypto

// Opens a record-framed reply that arrives in pieces. One per reply; after a
// failure it is not used again.
class RelayRecordReader final
{
public:
    RelayRecordReader(const RelayChannel &channel, const QByteArray &requestNonce);

    // The plaintexts of every record the bytes complete, in order. Throws
    // RelayError::malformed for framing faults (including a record longer
    // than RelayCrypto::maxRecordLength and bytes after the final record)
    // and Crypto::AuthenticationError for a record that does not open.
    QList<QByteArray> feed(const QByteArray &data);
    std::optional<QByteArray> feed(quint8 byte);
    // The same, appending the plaintexts to `plaintext`: records that arrive
    // whole are opened straight from `data` into it, and only a record cut
    // between two pieces is copied (into a buffer kept for the next one).
    // Returns the number of bytes appended. On a failure `plaintext` keeps
    // only what was appended before the failing record.
    qsizetype feed(const QByteArray &data, QByteArray &plaintext);
    bool finished() const noexcept { return m_finished; }

private:
    void take(const char *data, qsizetype size, QByteArray &plaintext, QList<qsizetype> *ends);
    void openInto(const char *sealed, qint64 length, bool final, QByteArray &plaintext);
    const QByteArray &aadFor(bool final);

    RelayChannel m_channel;
    QByteArray m_key;
    QByteArray m_replyAad;
    QByteArray m_finalAad;
    char m_head[5] = {};
    int m_headFill = 0;
    QByteArray m_partial; // a record cut between pieces, while it is incomplete
    quint64 m_counter = 0;
    std::optional<std::pair<qint64, bool>> m_header;
    bool m_finished = false;
};
