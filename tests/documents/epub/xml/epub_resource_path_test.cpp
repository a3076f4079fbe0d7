/*
 * Pins down how an href and the archive path of the document holding it combine into one archive
 * path plus an optional fragment. A single table feeds resolveResourcePath, and an expected
 * std::nullopt stands for a refused href: one that climbs above the root, carries a scheme, a
 * leading slash, a backslash or an empty segment, or holds a broken escape. Accepted results are
 * compared after percent-decoding and composition of accents.
 */
#include "documents/epub/xml/epub_resource_path.h"

#include <gtest/gtest.h>

namespace lumavoce {
namespace {

TEST(EPUBResourcePath, HrefsResolveInsideTheArchiveOrNotAtAll)
{
    // One unit over the longest fragment that resolves: the table passes all 2049 and expects
    // refusal, then the first 2048 and expects them back whole.
    const QString longFragment(2049, QLatin1Char('f'));
    const struct {
        QString href;
        // Archive path of the referring document; its last segment drops before the href applies.
        // From OEBPS/Text/ch1.xhtml, ../Images/a%20b.png starts in OEBPS/Text, steps up to OEBPS
        // and decodes to OEBPS/Images/a b.png.
        QString base;
        std::optional<EPUBResourceReference> expected;
    } cases[] = {
        {"Text/ch1.xhtml#p3", "OEBPS/content.opf", EPUBResourceReference{"OEBPS/Text/ch1.xhtml", "p3"}},
        {"../Images/a%20b.png", "OEBPS/Text/ch1.xhtml", EPUBResourceReference{"OEBPS/Images/a b.png", {}}},
        {"../../x", "OEBPS/a.opf", std::nullopt},
        {"#note", "OEBPS/Text/ch1.xhtml", EPUBResourceReference{"OEBPS/Text/ch1.xhtml", "note"}},
        {"#", "OEBPS/Text/ch1.xhtml", EPUBResourceReference{"OEBPS/Text/ch1.xhtml", {}}},
        {"#note", "", std::nullopt},
        {"ch1.xhtml?x=1#f", "OEBPS/a.opf", EPUBResourceReference{"OEBPS/ch1.xhtml", "f"}},
        {"?x=1", "OEBPS/a.opf", EPUBResourceReference{"OEBPS/x=1", {}}},
        {"/OEBPS/a.xhtml", "", std::nullopt},
        {"OEBPS\\a.xhtml", "", std::nullopt},
        {"OEBPS%5Ca.xhtml", "", std::nullopt},
        {"mailto:a", "OEBPS/a.opf", std::nullopt},
        {"http://example.com/a", "OEBPS/a.opf", std::nullopt},
        {"a//b.xhtml", "OEBPS/a.opf", std::nullopt},
        {"a/", "OEBPS/a.opf", std::nullopt},
        {"%2Fetc", "OEBPS/a.opf", std::nullopt},
        {"a%2F%2Fb", "OEBPS/a.opf", std::nullopt},
        {"%zz", "OEBPS/a.opf", std::nullopt},
        {"a%00b", "OEBPS/a.opf", std::nullopt},
        {"a#%zz", "OEBPS/a.opf", std::nullopt},
        {"a#x%E2%80%8By", "OEBPS/a.opf", std::nullopt},
        {"./a.xhtml", "OEBPS/a.opf", EPUBResourceReference{"OEBPS/a.xhtml", {}}},
        {"a/./b", "OEBPS/a.opf", EPUBResourceReference{"OEBPS/a/b", {}}},
        {"a/..", "", std::nullopt},
        {"x/C:y", "", EPUBResourceReference{"x/C:y", {}}},
        {"  \n a.xhtml \t", "b.opf", EPUBResourceReference{"a.xhtml", {}}},
        {"", "b.opf", std::nullopt},
        {QStringLiteral("cafe\u0301.xhtml#ne\u0301"), "OEBPS/a.opf",
         EPUBResourceReference{QStringLiteral("OEBPS/caf\u00e9.xhtml"), QStringLiteral("n\u00e9")}},
        {QStringLiteral("a#") + longFragment, "", std::nullopt},
        {QStringLiteral("a#") + longFragment.left(2048), "", EPUBResourceReference{"a", longFragment.left(2048)}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(resolveResourcePath(c.href, c.base), c.expected)
            << c.href.left(40).toStdString() << " from " << c.base.toStdString();
    }
}

} // namespace
} // namespace lumavoce
