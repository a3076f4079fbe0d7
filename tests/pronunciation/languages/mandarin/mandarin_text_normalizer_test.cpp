/*
 * Checks how Mandarin source text is cut into tokens with spoken forms, how digit strings are read
 * aloud, and how a cancelled call reports itself. The table test turns a normalize result into one
 * line of text through describe, so kind, reading and source range are compared in a single
 * string. The number tests call the readers directly, without tokenizing, so a wrong reading can
 * be told apart from a wrong split.
 */
#include "pronunciation/languages/mandarin/mandarin_text_normalizer.h"

#include <gtest/gtest.h>

namespace lumavoce {
namespace {

namespace N = MandarinTextNormalizer;
using K = MandarinTextToken::Kind;

// "kind spoken location+length" per token, joined with " | "; or the error.
QString describe(const Result<QList<MandarinTextToken>, MandarinFrontendFailure>& result)
{
    if (!result) {
        if (const auto* error = std::get_if<MandarinFrontendError>(&result.error()))
            return QStringLiteral("error %1 at %2").arg(int(error->kind)).arg(error->count);
        return QStringLiteral("cancelled");
    }
    // The token's kind is the index into this array, so the names must follow the order of the
    // Kind enumerators; a kind without a name here would read past the end.
    static const char* const kinds[] = {"han", "mandarin", "latin", "punct"};
    QStringList tokens;
    for (const MandarinTextToken& token : *result)
        tokens.append(QStringLiteral("%1 %2 %3+%4")
                          .arg(QLatin1String(kinds[int(token.kind)]), token.spoken)
                          .arg(token.sourceLocation)
                          .arg(token.sourceLength));
    return tokens.join(QStringLiteral(" | "));
}

TEST(MandarinTextNormalizer, EdgeCases)
{
    // The cases append the position: "你Ω" expects 1, the index of the sign that follows one
    // accepted character.
    const QString unsupported = QStringLiteral("error %1 at ").arg(int(MandarinFrontendError::Kind::unsupportedSource));
    struct Case {
        QString text;
        QString expected;
    };
    // Locations and lengths count UTF-16 units of the source, not of the reading: "𠀀字" spans 3
    // because its first character is a surrogate pair. A pattern that fails falls apart into
    // smaller tokens: month 13 rules out a date in "2024-13-05", so the dashes become punctuation
    // and 05 is read digit by digit.
    const Case cases[] = {
        {"", ""},
        {QString(4097, u'你'), QStringLiteral("error %1 at 0").arg(int(MandarinFrontendError::Kind::inputTooLong))},
        {QString(4096, u'你'), "han " + QString(4096, u'你') + " 0+4096"},
        {"2024-03-05", "mandarin 二零二四年三月五日 0+10"},
        {"2024/3/5", "mandarin 二零二四年三月五日 0+8"},
        {"2024-13-05", "mandarin 二千零二十四 0+4 | punct - 4+1 | mandarin 十三 5+2 | punct - 7+1 | mandarin 零五 8+2"},
        {"9:05", "mandarin 九点零五分 0+4"},
        {"23:59:59", "mandarin 二十三点五十九分五十九秒 0+8"},
        {"24:00", "mandarin 二十四 0+2 | punct : 2+1 | mandarin 零零 3+2"},
        {"$1,234.50", "mandarin 一千二百三十四点五零美元 0+9"},
        {"¥-3", "mandarin 负三元 0+3"},
        {"1,23", "mandarin 一 0+1 | punct , 1+1 | mandarin 二十三 2+2"},
        {"-3.5%", "mandarin 百分之负三点五 0+5"},
        {"a-3.5%", "latin a 0+1 | punct - 1+1 | mandarin 百分之三点五 2+4"},
        {"气温-5℃", "han 气温 0+2 | mandarin 负五 2+2 | mandarin 摄氏度 4+1"},
        {"2024年", "mandarin 二零二四 0+4 | han 年 4+1"},
        {"20245年", "mandarin 二万零二百四十五 0+5 | han 年 5+1"},
        {"5kg", "mandarin 五千克 0+3"},
        {"5kgs", "mandarin 五 0+1 | latin kgs 1+3"},
        {"3km/h", "mandarin 三千米每小时 0+5"},
        {"5m", "mandarin 五米 0+2"},
        {"5min", "mandarin 五 0+1 | latin min 1+3"},
        {"2‰", "mandarin 千分之二 0+2"},
        {"０１２", "mandarin 零一二 0+3"},
        {"你好，world!", "han 你好 0+2 | punct ,  2+1 | latin world 3+5 | punct ! 8+1"},
        {"rock'n'roll", "latin rock'n'roll 0+11"},
        {"well-known", "latin well-known 0+10"},
        {"co-op-", "latin co-op 0+5 | punct - 5+1"},
        {"•", "punct ,  0+1"},
        {"『书』 ", "punct “ 0+1 | han 书 1+1 | punct ” 2+1 | punct   3+1"},
        {"%", "mandarin 百分号 0+1"},
        {"𠀀字", "han 𠀀字 0+3"},
        {"你Ω", unsupported + "1"},
        {"カ", unsupported + "0"},
    };
    for (const Case& each : cases)
        EXPECT_EQ(describe(N::normalize(each.text)), each.expected) << each.text.left(20).toStdString();
}

TEST(MandarinTextNormalizer, NumberReadings)
{
    const std::pair<const char*, const char*> numbers[] = {
        {"10", "十"},
        {"12", "十二"},
        {"110", "一百一十"},
        {"1001", "一千零一"},
        {"10500", "一万零五百"},
        {"100010", "十万零一十"},
        {"1000000001", "十亿零一"},
        {"123456789", "一亿二千三百四十五万六千七百八十九"},
        {"0", "零"},
        {"0000", "零零零零"},
        {"0123", "零一二三"},
        {"", "零"},
        {"12a", "12a"},
        {"10000", "一万"},
        {"1000000000000000", "一千兆"},
        {"12345678901234567", "一二三四五六七八九零一二三四五六七"},
    };
    // A leading zero or a length of 17 digits switches from place values to digit-by-digit
    // reading, and "12a" comes back unchanged.
    for (const auto& [digits, reading] : numbers)
        EXPECT_EQ(N::readNumber(QString::fromUtf8(digits)), QString::fromUtf8(reading)) << digits;
    // Characters that are not digits are dropped, which leaves 2, 0 and 2.
    EXPECT_EQ(N::readDigits(QStringLiteral("2a0-2")), QStringLiteral("二零二"));
    EXPECT_EQ(N::readDecimal(QStringLiteral("+1,000.05")), QStringLiteral("正一千点零五"));
    EXPECT_EQ(N::readDecimal(QStringLiteral(".5")), QStringLiteral("零点五"));
    EXPECT_EQ(N::readDecimal(QStringLiteral("1.2.3")), QStringLiteral("一点二"));
}

TEST(MandarinTextNormalizer, ACancelledTokenStopsTheWalk)
{
    // Cancelling before the call keeps the outcome independent of timing.
    CancellationToken token;
    token.cancel();
    const auto result = N::normalize(QStringLiteral("你好"), token);
    ASSERT_FALSE(result);
    EXPECT_TRUE(std::holds_alternative<CancellationError>(result.error()));
}

} // namespace
} // namespace lumavoce
