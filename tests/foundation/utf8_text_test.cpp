#include "foundation/utf8_text.h"

#include <gtest/gtest.h>

namespace lumavoce {
namespace {

TEST(UTF8Length, CountsTheBytesTheEncoderWrites)
{
    struct Case {
        const char* name;
        QString text;
        qint64 bytes;
        bool wellFormed;
    };
    const char16_t pair[] = {0xD83D, 0xDCD6}; // U+1F4D6
    const Case cases[] = {
        {"empty", QString(), 0, true},
        {"ASCII", QStringLiteral("plain"), 5, true},
        {"two-byte edges", QString(QChar(0x80)) + QChar(0x7FF), 4, true},
        {"three-byte edges", QString(QChar(0x800)) + QChar(0xFFFF), 6, true},
        {"a pair", QString::fromUtf16(pair, 2), 4, true},
        {"a pair among letters", QStringLiteral("a") + QString::fromUtf16(pair, 2) + QStringLiteral("b"), 6, true},
        {"a lone high surrogate", QString(QChar(0xD83D)) + QStringLiteral("a"), 4, false},
        {"a lone low surrogate", QString(QChar(0xDCD6)), 3, false},
        {"a high surrogate at the end", QStringLiteral("a") + QChar(0xD83D), 4, false},
        {"a pair the wrong way round", QString(QChar(0xDCD6)) + QChar(0xD83D), 6, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(utf8Length(c.text), c.bytes) << c.name;
        // The length of the text once written; Qt writes a lone surrogate as one byte, within
        // the count.
        if (c.wellFormed)
            EXPECT_EQ(utf8Length(c.text), c.text.toUtf8().size()) << c.name;
        else
            EXPECT_GE(utf8Length(c.text), c.text.toUtf8().size()) << c.name;
    }
    // A view counts only its own part of a longer text.
    const QString text = QStringLiteral("ab") + QString::fromUtf16(pair, 2);
    EXPECT_EQ(utf8Length(QStringView(text).left(3)), 5);
}

} // namespace
} // namespace lumavoce
