/*
 * Sends values and typed errors through two small functions to check that a caller can pass on a
 * failure unchanged or use the value.
 */
#include "foundation/result.h"

#include <gtest/gtest.h>

#include <QString>

namespace lumavoce {
namespace {

enum class ParseError { empty, notANumber };

Result<int, ParseError> parse(const QString& text)
{
    // Tested before toInt, which also rejects empty text and would turn this case into notANumber.
    if (text.isEmpty())
        return fail(ParseError::empty);
    bool ok = false;
    const int value = text.toInt(&ok);
    // toInt gives 0 on failure, so the flag is what separates "x" from "0".
    if (!ok)
        return fail(ParseError::notANumber);
    return value;
}

Result<int, ParseError> doubled(const QString& text)
{
    auto parsed = parse(text);
    if (!parsed)
        return parsed.failure();
    return *parsed * 2;
}

TEST(Result, CarriesValueOrTypedErrorThroughCallers)
{
    EXPECT_EQ(*doubled(QStringLiteral("21")), 42);
    EXPECT_EQ(doubled(QString()).error(), ParseError::empty);
    EXPECT_EQ(doubled(QStringLiteral("x")).error(), ParseError::notANumber);
    EXPECT_EQ(doubled(QStringLiteral("x")).valueOr(-1), -1);
    using IntResult = Result<int, ParseError>;
    EXPECT_EQ(parse(QStringLiteral("3")), IntResult(3));
    EXPECT_NE(parse(QStringLiteral("3")), IntResult(fail(ParseError::empty)));
}

} // namespace
} // namespace lumavoce
