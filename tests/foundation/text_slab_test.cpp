/*
 * Checks that strings made through a slab read exactly as Qt would build them and behave as
 * ordinary QStrings afterwards. Two tests fill a slab and compare the strings with Qt's result or
 * with literals, one of them after the slab is gone. The last takes parts of existing strings and
 * compares data pointers, which tells shared characters from copied ones.
 */
#include "foundation/text_slab.h"

#include <gtest/gtest.h>

#include <vector>

namespace lumavoce {
namespace {

TEST(TextSlab, ReadsEachTextAsQtDecodesIt)
{
    const QByteArray texts[] = {
        "",
        "plain words",
        "caf\xc3\xa9 \xe2\x80\x94 \xf0\x9f\x93\x96",
        "\xef\xbb\xbf"
        "after a byte order mark",
        "a\xef\xbb\xbf"
        "b",
        QByteArray(3000, 'x'), // more than a quarter of the block: a string of its own
    };
    TextSlab slab(8192);
    std::vector<QString> read;
    for (int round = 0; round < 40; ++round) { // enough to fill several blocks
        for (const QByteArray& bytes : texts)
            read.push_back(slab.fromUtf8(bytes));
    }
    // Nothing is compared until the slab has been filled, so a later write that damaged an earlier
    // string would show here.
    std::size_t index = 0;
    for (int round = 0; round < 40; ++round) {
        for (const QByteArray& bytes : texts)
            ASSERT_EQ(read[index++], QString::fromUtf8(bytes)) << round << " " << bytes.left(20).toStdString();
    }
    // Copies of text keep every unit, a leading byte order mark and a lone surrogate too.
    const QString text = QStringLiteral("\uFEFFmark, then \xD800 alone");
    EXPECT_EQ(slab.fromText(text), text);
    EXPECT_EQ(slab.fromText(QString(3000, u'y')), QString(3000, u'y'));
}

TEST(TextSlab, TextsOutliveTheSlabAndChangeAlone)
{
    QString first;
    QString second;
    {
        TextSlab slab(4096);
        first = slab.fromUtf8("first");
        second = slab.fromUtf8("second");
    }
    // Both strings came from one slab that is already destroyed. Changing one must leave the
    // other's characters as they were.
    first.append(QStringLiteral(" changed"));
    second[0] = QLatin1Char('S');
    EXPECT_EQ(first, QStringLiteral("first changed"));
    EXPECT_EQ(second, QStringLiteral("Second"));
}

TEST(TextSlab, SharedPartsShareOnlyOwnedText)
{
    const QString whole = QString::fromLatin1("a long page of text");
    const QString part = sharedPart(whole, 2, 4);
    EXPECT_EQ(part, QStringLiteral("long"));
    EXPECT_EQ(part.constData(), whole.constData() + 2);

    static const char16_t raw[] = u"raw characters";
    const QString rawWhole = QString::fromRawData(reinterpret_cast<const QChar*>(raw), 14);
    const QString rawPart = sharedPart(rawWhole, 4, 10);
    EXPECT_EQ(rawPart, QStringLiteral("characters"));
    // fromRawData does not own its characters, so a part that pointed into them could outlive
    // them. A different address proves a copy.
    EXPECT_NE(rawPart.constData(), rawWhole.constData() + 4);
}

} // namespace
} // namespace lumavoce
