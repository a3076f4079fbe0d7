/*
 * Pulls JSON values one at a time out of the bytes in hand, refilling a buffer from a source when
 * they run out, and gives up for good at the first thing it does not accept. Reads start with
 * peek, which skips white space, and then move m_position past what they took. New bytes arrive in
 * available, which may move the unread ones. A container is walked by a begin call, then a next
 * call before each member until that gives false: its end or a failure, which failed() tells
 * apart.
 */
#include "foundation/json_stream.h"

#include <QJsonArray>
#include <QJsonObject>

#include <charconv>
#include <cmath>
#include <cstring>

namespace lumavoce {

namespace {

bool isSpace(char c)
{
    return c == ' ' || c == '\n' || c == '\r' || c == '\t';
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool isNumberByte(char c)
{
    return isDigit(c) || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E';
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Tests of the eight bytes of a word at once: every byte of `everyByte * b` is b.
constexpr quint64 everyByte = 0x0101010101010101ULL;

bool hasZeroByte(quint64 word)
{
    // Taking 1 from a byte sets its high bit if it was 0 (giving 0xFF) or above 0x80, and ~word
    // drops the latter. A borrow can also mark a byte above a zero one, so this tells whether a
    // zero is there, not where.
    return ((word - everyByte) & ~word & (everyByte * 0x80)) != 0;
}

bool hasByteBelow(quint64 word, unsigned char limit)
{
    // Holds for limits up to 0x80. With 0x20, the byte 0x1F wraps to 0xFF and is marked, 0x20
    // gives 0 and is not, and 0xC3 gives 0xA3 but is dropped by ~word, so UTF-8 bytes pass.
    return ((word - everyByte * limit) & ~word & (everyByte * 0x80)) != 0;
}

// -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?
bool isJsonNumber(QByteArrayView token, bool& integral)
{
    qsizetype i = 0;
    const qsizetype n = token.size();
    if (i < n && token[i] == '-')
        ++i;
    if (i >= n || !isDigit(token[i]))
        return false;
    // A leading 0 takes no further digits: 01 leaves i at 1 of 2, which the last check refuses.
    if (token[i] == '0')
        ++i;
    else
        while (i < n && isDigit(token[i]))
            ++i;
    integral = true;
    if (i < n && token[i] == '.') {
        integral = false;
        ++i;
        if (i >= n || !isDigit(token[i]))
            return false;
        while (i < n && isDigit(token[i]))
            ++i;
    }
    if (i < n && (token[i] == 'e' || token[i] == 'E')) {
        integral = false;
        ++i;
        if (i < n && (token[i] == '+' || token[i] == '-'))
            ++i;
        if (i >= n || !isDigit(token[i]))
            return false;
        while (i < n && isDigit(token[i]))
            ++i;
    }
    return i == n;
}

// The whole token as a 64-bit integer (false beyond that range).
bool parseWhole(QByteArrayView token, qint64& value)
{
    const auto parsed = std::from_chars(token.data(), token.data() + token.size(), value);
    return parsed.ec == std::errc() && parsed.ptr == token.data() + token.size();
}

// The whole token as a finite double.
bool parseFinite(QByteArrayView token, double& value)
{
    const auto parsed = std::from_chars(token.data(), token.data() + token.size(), value);
    return parsed.ec == std::errc() && parsed.ptr == token.data() + token.size() && std::isfinite(value);
}

} // namespace

// m_sourceEnded keeps its default of true, so available never calls the empty m_source, and views
// point straight into the caller's bytes.
JsonStreamReader::JsonStreamReader(QByteArrayView bytes)
    : m_data(bytes)
{
}

// Nothing is read until the first value is asked for. Piece sizes below 64, zero and negative ones
// included, are raised to 64.
JsonStreamReader::JsonStreamReader(Source source, qsizetype pieceBytes)
    : m_source(std::move(source))
    , m_pieceBytes(std::max<qsizetype>(pieceBytes, 64))
    , m_sourceEnded(false)
{
}

bool JsonStreamReader::stop()
{
    m_failed = true;
    return false;
}

// A refill puts the unread bytes at the buffer's front and sets m_position to 0. A caller that
// still needs bytes must set m_position to the first of them before the call, and work out its
// offsets again after it.
bool JsonStreamReader::available(qsizetype count)
{
    while (m_data.size() - m_position < count) {
        if (m_sourceEnded)
            return false;
        // Keep the unread bytes at the front and read the next piece after them.
        const qsizetype kept = m_data.size() - m_position;
        if (m_buffer.isEmpty())
            m_buffer.resize(m_pieceBytes);
        // Must come before the resize: m_data still points into the old storage, which resize may
        // free. The two ranges can overlap, hence memmove.
        if (kept > 0 && m_position > 0)
            std::memmove(m_buffer.data(), m_data.data() + m_position, size_t(kept));
        // Leaves room for a full piece after the kept bytes. With pieces of 64 and 10 bytes kept,
        // 74 are wanted, so a buffer of 64 doubles to 128 and the source is offered 118.
        const qsizetype wanted = std::max(kept + m_pieceBytes, count);
        if (m_buffer.size() < wanted)
            m_buffer.resize(std::max(wanted, 2 * m_buffer.size()));
        const qsizetype got = m_source(m_buffer.data() + kept, m_buffer.size() - kept);
        if (got < 0) {
            m_sourceEnded = true;
            m_data = QByteArrayView(m_buffer.constData(), kept);
            m_position = 0;
            return stop();
        }
        // The end is not a failure: the kept bytes stay readable, and the loop gives false if they
        // are too few.
        if (got == 0)
            m_sourceEnded = true;
        m_data = QByteArrayView(m_buffer.constData(), kept + got);
        m_position = 0;
    }
    return true;
}

// The byte is not consumed. A raw zero byte in the input gives 0 as well, so 0 alone does not
// prove the end.
char JsonStreamReader::peek()
{
    for (;;) {
        while (m_position < m_data.size()) {
            const char c = m_data[m_position];
            if (!isSpace(c))
                return c;
            ++m_position;
        }
        if (!available(1))
            return 0;
    }
}

bool JsonStreamReader::expect(char byte)
{
    if (m_failed || peek() != byte)
        return stop();
    ++m_position;
    return true;
}

bool JsonStreamReader::enter()
{
    // The 256th nested container is accepted, the 257th stops the reader. This also bounds the
    // recursion of readOrSkipValue.
    if (++m_depth > maximumJsonStreamDepth)
        return stop();
    m_first = true;
    return true;
}

bool JsonStreamReader::beginObject()
{
    return expect('{') && enter();
}

bool JsonStreamReader::beginArray()
{
    return expect('[') && enter();
}

bool JsonStreamReader::nextMember(char close)
{
    if (m_failed)
        return false;
    // One flag serves all depths: an outer container has cleared it here before an inner one can
    // begin and set it again.
    const bool first = std::exchange(m_first, false);
    if (peek() == close) {
        ++m_position;
        --m_depth;
        return false;
    }
    // After the comma of [1,] this gives true, and it is the read of the missing element that
    // stops at the bracket.
    return first || expect(',');
}

bool JsonStreamReader::nextKey(QByteArrayView& key)
{
    if (!nextMember('}') || !readStringBytes(nullptr, &key))
        return false;
    // Qt's parser drops a leading byte order mark from a key and keeps both of two keys that
    // are then the same: such a key could name a member twice.
    if (key.startsWith("\xef\xbb\xbf"))
        return stop();
    // The key's bytes lie before the position; the colon may need another piece, which would
    // move them, so the colon is found first when it is already in hand.
    qsizetype at = m_position;
    while (at < m_data.size() && isSpace(m_data[at]))
        ++at;
    if (at < m_data.size()) {
        if (m_data[at] != ':')
            return stop();
        m_position = at + 1;
        return true;
    }
    // Rare: the piece ends between key and colon, and reading on may move the key's bytes.
    m_keyBytes = key.toByteArray();
    if (!expect(':'))
        return false;
    key = m_keyBytes;
    return true;
}

bool JsonStreamReader::nextElement()
{
    return nextMember(']');
}

bool JsonStreamReader::readLiteral(QByteArrayView word)
{
    if (m_failed)
        return false;
    peek();
    if (!available(word.size()) || m_data.sliced(m_position, word.size()) != word)
        return stop();
    m_position += word.size();
    return true;
}

bool JsonStreamReader::skipNull()
{
    // Another value is left in place without a failure, so the caller can go on to read it.
    if (m_failed || peek() != 'n')
        return false;
    return readLiteral("null");
}

bool JsonStreamReader::readBool(bool& value)
{
    if (m_failed)
        return false;
    const char c = peek();
    value = c == 't';
    return readLiteral(value ? QByteArrayView("true") : QByteArrayView("false"));
}

// Walks the plain runs between escapes. A string without escapes is taken as one run straight from
// m_data; from the first escape on, runs and decoded characters are gathered in m_unescaped if the
// caller wants text. With no output asked for, the same walk only checks the string.
bool JsonStreamReader::readStringBytes(QString* value, QByteArrayView* plainBytes, QStringView* escapedText)
{
    if (m_failed || peek() != '"')
        return stop();
    const bool gathers = value || escapedText; // escapes are read into m_unescaped
    ++m_position;
    qsizetype start = m_position; // the first byte not yet taken into `value`
    qsizetype at = m_position;
    unsigned char high = 0;
    bool escaped = false;
    // Closes the run from `start` to `end`. The UTF-8 check is needed only if `high` saw a byte of
    // 0x80 or more. Runs close at a quote or backslash, never where a piece ends, so a character
    // split between two pieces is checked whole.
    const auto takePlain = [&](qsizetype end) {
        const QByteArrayView plain = m_data.sliced(start, end - start);
        if ((high & 0x80) && !plain.isValidUtf8())
            return false;
        if (gathers && (high & 0x80))
            m_unescaped.append(m_escapedTextDecoder.decode(plain));
        else if (gathers)
            m_unescaped.append(QLatin1StringView(plain));
        high = 0;
        return true;
    };
    for (;;) {
        const char* bytes = m_data.data();
        const qsizetype size = m_data.size();
        // Eight bytes at a time while none of them ends the plain run.
        while (at + 8 <= size) {
            // The XOR turns bytes equal to the quote or backslash into 0. A hit only ends this
            // loop; the byte loop below finds the exact place.
            quint64 word = 0;
            std::memcpy(&word, bytes + at, sizeof word);
            if (hasByteBelow(word, 0x20) || hasZeroByte(word ^ (everyByte * '"'))
                || hasZeroByte(word ^ (everyByte * '\\')))
                break;
            high |= (word & (everyByte * 0x80)) ? 0x80 : 0;
            at += 8;
        }
        while (at < size) {
            const unsigned char c = static_cast<unsigned char>(bytes[at]);
            if (c == '"' || c == '\\' || c < 0x20)
                break;
            high |= c;
            ++at;
        }
        if (at == size) {
            // Keep the bytes from `start` on and read more.
            const qsizetype offset = at - start;
            // With start 100 and at 164 at the end of a piece, offset is 64; after the refill
            // m_position is 0, so start becomes 0, at becomes 64, and nothing is scanned twice. If
            // the input ends here, the string was never closed.
            m_position = start;
            if (!available(offset + 1))
                return stop();
            start = m_position;
            at = start + offset;
            continue;
        }
        const unsigned char c = static_cast<unsigned char>(bytes[at]);
        if (c < 0x20)
            return stop();
        if (c == '"') {
            if (plainBytes && !escaped) {
                if ((high & 0x80) && !m_data.sliced(start, at - start).isValidUtf8())
                    return stop();
                *plainBytes = m_data.sliced(start, at - start);
            } else if (value && !escaped && start == m_position) {
                const QByteArrayView plain = m_data.sliced(start, at - start);
                if ((high & 0x80) && !plain.isValidUtf8())
                    return stop();
                *value = QString::fromUtf8(plain);
            } else if (!takePlain(at)) {
                return stop();
            } else if (value) {
                // Gathered in a string that keeps its room, then copied once at its size.
                *value = QString(m_unescaped.constData(), m_unescaped.size());
            } else if (escapedText) {
                *escapedText = m_unescaped;
            }
            m_position = at + 1;
            return true;
        }
        // An escape: what came before it is whole characters, since a backslash cannot lie
        // inside a UTF-8 sequence.
        if (plainBytes && !gathers)
            return stop();
        if (!escaped)
            m_unescaped.resize(0);
        if (plainBytes)
            *plainBytes = QByteArrayView();
        escaped = true;
        if (!takePlain(at))
            return stop();
        // What precedes the backslash has been taken, so only the bytes from it on must survive a
        // refill.
        m_position = at;
        if (!available(2))
            return stop();
        at = m_position;
        char16_t unit = 0;
        switch (m_data[at + 1]) {
        case '"':
            unit = u'"';
            break;
        case '\\':
            unit = u'\\';
            break;
        case '/':
            unit = u'/';
            break;
        case 'b':
            unit = u'\b';
            break;
        case 'f':
            unit = u'\f';
            break;
        case 'n':
            unit = u'\n';
            break;
        case 'r':
            unit = u'\r';
            break;
        case 't':
            unit = u'\t';
            break;
        case 'u': {
            // Six bytes: backslash, u and four digits. For the digits 00e9, code runs 0, 0, 14,
            // 233. Each escape adds one UTF-16 unit, so a surrogate pair arrives as two escapes.
            if (!available(6))
                return stop();
            at = m_position;
            int code = 0;
            for (int i = 2; i < 6; ++i) {
                const int digit = hexValue(m_data[at + i]);
                if (digit < 0)
                    return stop();
                code = code * 16 + digit;
            }
            unit = char16_t(code);
            at += 4;
            break;
        }
        default:
            return stop();
        }
        if (gathers)
            m_unescaped.append(QChar(unit));
        at += 2;
        start = at;
        m_position = at;
    }
}

bool JsonStreamReader::readString(QString& value)
{
    return readStringBytes(&value, nullptr);
}

bool JsonStreamReader::readStringView(QByteArrayView& bytes, QStringView& text)
{
    text = QStringView();
    return readStringBytes(nullptr, &bytes, &text);
}

bool JsonStreamReader::readNumberToken(QByteArrayView& token, bool& integral)
{
    if (m_failed)
        return false;
    const char c = peek();
    if (c != '-' && !isDigit(c))
        return stop();
    qsizetype length = 0;
    for (;;) {
        while (m_position + length < m_data.size() && isNumberByte(m_data[m_position + length]))
            ++length;
        // A token reaching the end of a piece may go on: 12 there and 34 at the start of the next
        // are one 1234. `length` counts from m_position because a refill moves the bytes.
        if (m_position + length < m_data.size() || m_sourceEnded)
            break;
        if (!available(length + 1))
            break;
    }
    // available also gives false when the source fails, and a number cut short there must not
    // pass.
    if (m_failed)
        return false;
    token = m_data.sliced(m_position, length);
    if (!isJsonNumber(token, integral))
        return stop();
    m_position += length;
    return true;
}

bool JsonStreamReader::readParsedNumber(qint64& whole, double& number, bool& integral)
{
    QByteArrayView token;
    if (!readNumberToken(token, integral))
        return false;
    // Sets only the output that `integral` selects. An integer beyond 64 bits stops here and is
    // not retried as a double.
    if (integral ? !parseWhole(token, whole) : !parseFinite(token, number))
        return stop();
    return true;
}

bool JsonStreamReader::readInteger(qint64& value)
{
    double number = 0;
    bool integral = false;
    if (!readParsedNumber(value, number, integral))
        return false;
    return integral || stop();
}

bool JsonStreamReader::readNumber(double& value)
{
    qint64 whole = 0;
    bool integral = false;
    if (!readParsedNumber(whole, value, integral))
        return false;
    // The detour through qint64 turns -0 into 0, but rounds beyond 2^53: 9007199254740993 becomes
    // 9007199254740992. Below, -0.0 compares equal to 0.0 and is replaced by it, which drops the
    // sign.
    if (integral)
        value = static_cast<double>(whole);
    else if (value == 0.0)
        value = 0.0;
    return true;
}

bool JsonStreamReader::readValue(QJsonValue& value)
{
    return readOrSkipValue(&value);
}

bool JsonStreamReader::skipValue()
{
    return readOrSkipValue(nullptr);
}

bool JsonStreamReader::readOrSkipValue(QJsonValue* value)
{
    if (m_failed)
        return false;
    switch (peek()) {
    case '{': {
        if (!beginObject())
            return false;
        QJsonObject object;
        QByteArrayView key;
        while (nextKey(key)) {
            if (!value) {
                if (!skipValue())
                    return false;
                continue;
            }
            // Copied first, since reading the member may move the bytes that `key` views.
            const QString name = QString::fromUtf8(key);
            QJsonValue member;
            if (object.contains(name) || !readValue(member))
                return stop();
            object.insert(name, member);
        }
        if (value)
            *value = object;
        // nextKey gives false at the closing brace and on failure alike, so `value` counts only
        // when this is true.
        return !m_failed;
    }
    case '[': {
        if (!beginArray())
            return false;
        QJsonArray array;
        while (nextElement()) {
            QJsonValue element;
            if (!readOrSkipValue(value ? &element : nullptr))
                return false;
            if (value)
                array.append(element);
        }
        if (value)
            *value = array;
        return !m_failed;
    }
    case '"': {
        QString text;
        if (!readStringBytes(value ? &text : nullptr, nullptr))
            return false;
        if (value)
            *value = text;
        return true;
    }
    case 't':
    case 'f': {
        bool flag = false;
        if (!readBool(flag))
            return false;
        if (value)
            *value = flag;
        return true;
    }
    case 'n':
        if (!readLiteral("null"))
            return false;
        if (value)
            *value = QJsonValue(QJsonValue::Null);
        return true;
    // The end of the input and stray bytes land here too, and readNumberToken stops at them.
    default: {
        if (!value) {
            QByteArrayView token;
            bool integral = false;
            return readNumberToken(token, integral);
        }
        // Numbers go back through their text so that they read as the coders expect them.
        qint64 whole = 0;
        double number = 0;
        bool integral = false;
        if (!readParsedNumber(whole, number, integral))
            return false;
        *value = integral ? QJsonValue(whole) : QJsonValue(number);
        return true;
    }
    }
}

bool JsonStreamReader::finish()
{
    if (m_failed)
        return false;
    // The position tells the end from a raw zero byte. m_depth is not looked at, so the top-level
    // value must have been read to its end first.
    if (peek() != 0 || m_position < m_data.size())
        return stop();
    return true;
}

} // namespace lumavoce
