#pragma once

// A strict pull reader of one JSON document, for decoders that read large records straight into
// their own values without a tree: the bytes come whole or piece by piece from a source (a file
// read a piece at a time), and only the piece being read and the value being decoded are held.
//
// The decoder asks for what it expects next (an object, its next key, a string, an integer…);
// anything else, and any text that is not JSON (RFC 8259: no comments, no trailing commas, no
// leading zeros, valid UTF-8, no raw control characters in strings), stops the reader: every
// later call gives false and failed() is true. The reader never explains: a decoder that gives
// up hands the same bytes to parseJson and the coders, whose answer, error included, is the
// document's. So the reader only has to be right where it succeeds: what it reads is what Qt's
// parser reads from the same text. Where the two could differ (a key written with escapes or
// starting with a byte order mark, a duplicate key, an integer beyond 64 bits, nesting deeper
// than maximumJsonStreamDepth), it stops instead.

#include <QByteArray>
#include <QByteArrayView>
#include <QJsonValue>
#include <QString>
#include <QStringDecoder>

#include <functional>

namespace lumavoce {

inline constexpr int maximumJsonStreamDepth = 256;

class JsonStreamReader {
public:
    // Writes at most `capacity` bytes to `into` and gives how many it wrote: 0 at the end, a
    // negative number when the bytes cannot be read (which stops the reader).
    using Source = std::function<qsizetype(char* into, qsizetype capacity)>;

    // Reads `bytes`, which must outlive the reader.
    explicit JsonStreamReader(QByteArrayView bytes);
    // Reads from `source` in pieces of `pieceBytes` (more for a longer string or number).
    explicit JsonStreamReader(Source source, qsizetype pieceBytes = qsizetype(1) << 20);

    JsonStreamReader(const JsonStreamReader&) = delete;
    JsonStreamReader& operator=(const JsonStreamReader&) = delete;

    // The next value is an object; then nextKey until it gives false.
    bool beginObject();
    // The next key of the object being read, or false at its end (or once failed). The key's
    // bytes stay valid until the next call; keys with escapes stop the reader.
    bool nextKey(QByteArrayView& key);
    // The next value is an array; then nextElement until it gives false.
    bool beginArray();
    // Whether another element follows in the array being read (false at its end or once failed).
    bool nextElement();

    // Consumes a null if the next value is one.
    bool skipNull();
    bool readString(QString& value);
    // The next string as its UTF-8 bytes (checked) when it is written without escapes, not
    // null, even when empty; a string with escapes is given as its characters in `text`
    // instead, and `bytes` is null. Either is valid until the next call.
    bool readStringView(QByteArrayView& bytes, QStringView& text);
    // A whole number that fits 64 bits, written without fraction or exponent.
    bool readInteger(qint64& value);
    // Any finite number; -0 reads as 0.
    bool readNumber(double& value);
    bool readBool(bool& value);
    // Any value, as the tree Qt's parser would build for it (numbers without fraction or
    // exponent as integers).
    bool readValue(QJsonValue& value);
    bool skipValue();
    // Only white space is left.
    bool finish();

    bool failed() const { return m_failed; }

private:
    bool stop();
    // At least `count` bytes from m_position on, unless the input ends first.
    bool available(qsizetype count);
    // Skips white space; the next byte, or 0 at the end of the input.
    char peek();
    bool expect(char byte);
    // Ends the object or array being read at `close`, or passes the comma before its next member.
    bool nextMember(char close);
    // Reads the next string into `value`, or gives its bytes in `plainBytes` when written
    // without escapes and otherwise its characters in `escapedText` (with neither `value` nor
    // `escapedText`, escapes stop the reader); with none, skips it.
    bool readStringBytes(QString* value, QByteArrayView* plainBytes, QStringView* escapedText = nullptr);
    bool readNumberToken(QByteArrayView& token, bool& integral);
    // A whole number that fits 64 bits into `whole` (integral), or any other finite one into
    // `number`.
    bool readParsedNumber(qint64& whole, double& number, bool& integral);
    bool readLiteral(QByteArrayView word);
    // Reads the next value into `value`, or skips it when `value` is null.
    bool readOrSkipValue(QJsonValue* value);
    bool enter();

    QByteArrayView m_data; // the bytes in hand, from the whole input or m_buffer
    qsizetype m_position = 0;
    Source m_source;
    QByteArray m_buffer;
    qsizetype m_pieceBytes = 0;
    bool m_sourceEnded = true;
    bool m_failed = false;
    bool m_first = false; // the object or array just begun has no member yet
    int m_depth = 0;
    QByteArray m_keyBytes;
    QString m_unescaped; // the string being read when it has escapes
    // Qt's parser keeps every byte order mark of a string with escapes (and drops a leading one
    // only from a string without).
    QStringDecoder m_escapedTextDecoder{QStringDecoder::Utf8,
                                        QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom};
};

} // namespace lumavoce
