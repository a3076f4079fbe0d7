/*
 * Compares JsonStreamReader with Qt's own parser on the same texts. readWhole runs the reader over
 * a text, from memory or in small pieces, and qtValue gives Qt's answer. The document lists fall
 * into three groups: texts both read alike, texts both refuse, and texts Qt accepts but the reader
 * declines. The last tests call the typed reads one by one and use a source that breaks off.
 */
#include "foundation/json_stream.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace lumavoce {
namespace {

// The whole document as one value, read from the bytes in hand or from pieces of `piece` bytes.
std::optional<QJsonValue> readWhole(const QByteArray& text, qsizetype piece = 0)
{
    // Lives outside the source function, which captures it by reference and moves it on with each
    // call.
    qsizetype offset = 0;
    std::optional<JsonStreamReader> reader;
    // Piece 0 selects the reader over bytes in memory; any other value selects the one that calls
    // a source.
    if (piece == 0) {
        reader.emplace(QByteArrayView(text));
    } else {
        reader.emplace(
            [&, piece](char* into, qsizetype capacity) {
                // Never hands over more than a piece, the room offered or the bytes left. Once the
                // text is used up the count is 0, which tells the reader that the source has
                // ended.
                const qsizetype count = std::min({piece, capacity, text.size() - offset});
                std::memcpy(into, text.constData() + offset, size_t(count));
                offset += count;
                return count;
            },
            64);
    }
    QJsonValue value;
    // finish() is needed as well: readValue stops after the first value, so "{} {}" would
    // otherwise pass as its first object.
    if (!reader->readValue(value) || !reader->finish())
        return std::nullopt;
    return value;
}

std::optional<QJsonValue> qtValue(const QByteArray& text)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError)
        return std::nullopt;
    // The document is taken as an object if it isn't an array, which is why the texts compared by
    // value have one of the two at the top.
    return document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object());
}

// A quoted JSON string of the given length, with the letters a to z over and over. The varying
// letters would show a piece that was lost, repeated or put in the wrong place.
QByteArray longString(qsizetype length)
{
    QByteArray text = "\"";
    for (qsizetype i = 0; i < length; ++i)
        text += char('a' + i % 26);
    return text + "\"";
}

} // namespace

TEST(JsonStreamReader, ReadsWhatQtReads)
{
    const QByteArray documents[] = {
        "{}",
        " [ ] ",
        "{\"a\":1,\"b\":[true,false,null],\"c\":{\"d\":\"e\"}}",
        "[0,-0,12,-12,9223372036854775807,-9223372036854775808]",
        "[0.5,-0.25,1e3,1E-3,2.5e+2,1.7976931348623157e308,5e-324,0.1]",
        "[\"\",\"plain\",\"caf\xc3\xa9\",\"\xe6\xb8\xaf\",\"\xf0\x9f\x91\x8d\"]",
        "[\"\\\"\\\\\\/\\b\\f\\n\\r\\t\",\"\\u0041\\u00e9\\u6E2F\",\"\\ud83d\\udc4d\",\"\\ud800 lone\",\"\\u0000\"]",
        "\r\n\t{ \"spaced\" :\n[ 1 , 2 ] }\n",
        "[" + longString(300) + "," + longString(5) + "]",
        "{\"k\xc3\xa9y\":\"v\"}",
        "[[[[[[[[[[1]]]]]]]]]]",
    };
    for (const QByteArray& text : documents) {
        SCOPED_TRACE(text.toStdString());
        const std::optional<QJsonValue> expected = qtValue(text);
        // Guards the test data: a text Qt refuses belongs in one of the other lists.
        ASSERT_TRUE(expected);
        // With pieces of 1 byte, every escape, number and multi-byte character is split at each
        // possible place; 2, 3 and 7 put the breaks elsewhere. The 300-letter string then spans
        // more than 40 pieces even at 7 bytes.
        for (const qsizetype piece : {0, 1, 2, 3, 7}) {
            const std::optional<QJsonValue> read = readWhole(text, piece);
            ASSERT_TRUE(read) << "piece " << piece;
            EXPECT_EQ(*read, *expected) << "piece " << piece;
        }
    }
}

TEST(JsonStreamReader, StopsAtTextThatIsNotJson)
{
    const QByteArray documents[] = {
        "",
        "{",
        "{\"a\":1",
        "{\"a\":1,}",
        "[1,]",
        "[,1]",
        "{\"a\" 1}",
        "{\"a\":1 \"b\":2}",
        "{a:1}",
        "['a']",
        "[01]",
        "[+1]",
        "[-]",
        "[1e]",
        "[NaN]",
        "[1e400]", // JSON, but beyond a double
        "[Infinity]",
        "[tru]",
        "[nul]",
        "[\"unterminated]",
        "[\"\\u12\"]",
        "[\"\\u12G4\"]",
        "[\"\xc3\"]",             // a sequence cut short
        "[\"\xc0\xaf\"]",         // overlong
        "[\"\xed\xa0\x80\"]",     // an encoded surrogate
        "[\"\xf4\x90\x80\x80\"]", // beyond U+10FFFF
        "[\"\xff\"]",
        "{} {}",
        "[1] x",
        QByteArray("[1]\0", 4),
        "/* comment */ []",
    };
    for (const QByteArray& text : documents) {
        SCOPED_TRACE(text.toStdString());
        // Qt has to refuse the text too; otherwise the reader would be rejecting something that Qt
        // can read.
        EXPECT_FALSE(qtValue(text)); // the coders report it
        // Pieces matter here as well: a sequence cut short by the text must fail, while one merely
        // split between two pieces must not.
        for (const qsizetype piece : {0, 1, 3}) {
            EXPECT_FALSE(readWhole(text, piece)) << "piece " << piece;
        }
    }
}

TEST(JsonStreamReader, StopsWhereQtMightReadOtherwise)
{
    // Qt reads these (some are not JSON), but the reader leaves them to the coders rather than
    // guess how.
    const QByteArray documents[] = {
        "[1.]",
        "[.5]",
        "[\"tab\there\"]",
        "[\"\\x\"]",
        "\xef\xbb\xbf[]",
        "{\"a\":1,\"a\":2}",
        "{\"\xef\xbb\xbf"
        "a\":1,\"a\":2}",
        "[9223372036854775808]",
        "[-9223372036854775809]",
        QByteArray(maximumJsonStreamDepth + 1, '[') + QByteArray(maximumJsonStreamDepth + 1, ']'),
    };
    for (const QByteArray& text : documents) {
        // Shortened because the last text is nothing but brackets, one level deeper than the
        // reader's limit.
        SCOPED_TRACE(text.left(40).toStdString());
        // Both halves matter: Qt must accept the text and the reader must decline it. The two
        // integers, for example, lie one beyond each end of the qint64 range.
        EXPECT_TRUE(qtValue(text));
        EXPECT_FALSE(readWhole(text));
    }
    // The escape spells a plain "a", but the reader doesn't decode escapes in keys when they are
    // read through nextKey.
    JsonStreamReader escapedKey(QByteArrayView("{\"\\u0061\":1}"));
    QByteArrayView key;
    ASSERT_TRUE(escapedKey.beginObject());
    EXPECT_FALSE(escapedKey.nextKey(key));
    // nextKey also returns false at the end of an object, so only failed() tells a refused key
    // from a finished one.
    EXPECT_TRUE(escapedKey.failed());
}

TEST(JsonStreamReader, KeepsByteOrderMarksWhereQtDoes)
{
    // Qt drops a leading byte order mark from a string without escapes and keeps every one in a
    // string with them.
    const QByteArray documents[] = {
        "[\"\xef\xbb\xbf"
        "a\"]",
        "[\"\xef\xbb\xbf\xef\xbb\xbf"
        "a\"]",
        "[\"a\xef\xbb\xbf"
        "b\"]",
        "[\"\xef\xbb\xbf"
        "a\\n\"]",
        "[\"\xef\xbb\xbf\xc3\xa9\\n\"]",
        "[\"\\n\xef\xbb\xbf"
        "a\"]",
        "[\"\\ufeffa\"]",
    };
    for (const QByteArray& text : documents) {
        SCOPED_TRACE(text.toStdString());
        const std::optional<QJsonValue> expected = qtValue(text);
        ASSERT_TRUE(expected);
        // The mark is three bytes long, so pieces of 1 deliver it over three calls, and the reader
        // must still recognise it at the start of a string.
        for (const qsizetype piece : {0, 1, 3}) {
            // As text: Qt's value keeps the mark in storage that its text leaves out.
            const std::optional<QJsonValue> read = readWhole(text, piece);
            ASSERT_TRUE(read) << "piece " << piece;
            EXPECT_EQ(read->toArray().at(0).toString(), expected->toArray().at(0).toString()) << "piece " << piece;
        }
    }
}

TEST(JsonStreamReader, TypedReads)
{
    JsonStreamReader reader(QByteArrayView(
        "{\"int\":-42,\"whole\":3,\"zero\":-0.0,\"text\":\"a\\nb\",\"flag\":false,\"none\":null,\"skip\":{\"x\":[1,{}]}}"));
    // A view owns no bytes, so each check of the key comes before the next call on the reader.
    QByteArrayView key;
    qint64 integer = 0;
    double number = 1;
    QString text;
    // Starts as the opposite of the value in the text, so the later check shows that readBool
    // really wrote to it.
    bool flag = true;
    ASSERT_TRUE(reader.beginObject());
    ASSERT_TRUE(reader.nextKey(key));
    EXPECT_EQ(key, QByteArrayView("int"));
    ASSERT_TRUE(reader.readInteger(integer));
    EXPECT_EQ(integer, -42);
    ASSERT_TRUE(reader.nextKey(key));
    // "whole" is written as 3, without a fraction, and readNumber takes it as a double all the
    // same.
    ASSERT_TRUE(reader.readNumber(number));
    EXPECT_EQ(number, 3.0);
    ASSERT_TRUE(reader.nextKey(key));
    ASSERT_TRUE(reader.readNumber(number));
    // 0.0 and -0.0 compare equal, so only signbit can show that the minus sign of the zero was
    // dropped.
    EXPECT_FALSE(std::signbit(number));
    ASSERT_TRUE(reader.nextKey(key));
    // On a value other than null, skipNull returns false without failing or using up the value, so
    // the string can still be read right after it. This allows optional fields to be tested first.
    EXPECT_FALSE(reader.skipNull());
    ASSERT_TRUE(reader.readString(text));
    EXPECT_EQ(text, QStringLiteral("a\nb"));
    ASSERT_TRUE(reader.nextKey(key));
    ASSERT_TRUE(reader.readBool(flag));
    EXPECT_FALSE(flag);
    ASSERT_TRUE(reader.nextKey(key));
    EXPECT_TRUE(reader.skipNull());
    ASSERT_TRUE(reader.nextKey(key));
    EXPECT_EQ(key, QByteArrayView("skip"));
    // Passes over the nested object and array as one value, leaving the reader at the end of the
    // outer object.
    ASSERT_TRUE(reader.skipValue());
    // False here means that the object has ended; the successful finish() shows that it was no
    // failure.
    EXPECT_FALSE(reader.nextKey(key));
    EXPECT_TRUE(reader.finish());

    // A number where an integer is asked for, a string where a number is.
    JsonStreamReader fraction(QByteArrayView("[1.0]"));
    ASSERT_TRUE(fraction.beginArray() && fraction.nextElement());
    // It goes by how the number is written, not by its value: 1.0 is whole but has a fraction
    // part, so it is refused.
    EXPECT_FALSE(fraction.readInteger(integer));
    EXPECT_TRUE(fraction.failed());
    // A failure lasts: the reader doesn't go on to the next element after a read of the wrong
    // type.
    EXPECT_FALSE(fraction.nextElement());
    JsonStreamReader quoted(QByteArrayView("[\"1\"]"));
    ASSERT_TRUE(quoted.beginArray() && quoted.nextElement());
    // The string holds a digit, but the reader makes no conversion from text to number.
    EXPECT_FALSE(quoted.readNumber(number));
}

TEST(JsonStreamReader, SourceThatFailsStopsIt)
{
    int calls = 0;
    JsonStreamReader reader(
        [&](char* into, qsizetype) -> qsizetype {
            // The first call delivers an array cut off after its comma, so the reader has to ask
            // again and gets -1. That is a failed source, unlike the 0 that marks a normal end.
            if (calls++ > 0)
                return -1;
            std::memcpy(into, "[1,", 3);
            return 3;
        },
        64);
    QJsonValue value;
    // The element 1 was complete, but the array was not, so no partial value counts as a success.
    EXPECT_FALSE(reader.readValue(value));
    EXPECT_TRUE(reader.failed());
}

} // namespace lumavoce
