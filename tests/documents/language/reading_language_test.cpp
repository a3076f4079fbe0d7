/*
 * Pins down what a book's language tags resolve to: English, Mandarin, another named language, a
 * question to the reader, or nothing usable. It also checks the fixed list of languages a reader
 * can choose from, whose stored tags are sent through the same resolution as the tags of a book.
 */
#include "documents/language/reading_language.h"

#include <QSet>
#include <gtest/gtest.h>

namespace lumavoce {
namespace {

using SpeechLanguagePolicy::resolveReadingLanguage;

DocumentLanguageMetadata tags(const QStringList& raw)
{
    return DocumentLanguageMetadata::fromRawTags(raw);
}

TEST(ReadingLanguage, ResolutionTable)
{
    using R = ResolvedReadingLanguage;
    DocumentLanguageMetadata flagged = tags({"fr"});
    // Set by hand beside a tag that would resolve by itself, to show that the flag alone is enough
    // to ask the reader.
    flagged.containsUnrecognizedTags = true;
    // Missing metadata falls back to English, while metadata that is present but empty asks the
    // reader. Odd forms of English, such as en-qq and en-us-posix, also ask, whereas de-ch-1901 is
    // unusable. Traditional Chinese needs a region: zh-hant asks, zh-hant-tw resolves. Resolved
    // tags come out in canonical form, so deu-de becomes de-DE.
    const struct {
        const char* name;
        std::optional<DocumentLanguageMetadata> metadata;
        R expected;
    } cases[] = {
        {"no metadata", std::nullopt, R::english()},
        {"no tags", DocumentLanguageMetadata{}, R::choiceRequired()},
        {"unrecognised tag beside a good one", flagged, R::choiceRequired()},
        {"two tags", tags({"en", "fr"}), R::choiceRequired()},
        {"en-gb", tags({"en-gb"}), R::english()},
        {"eng", tags({"eng"}), R::english()},
        {"en with an odd region", tags({"en-qq"}), R::choiceRequired()},
        {"en-us-posix", tags({"en-us-posix"}), R::choiceRequired()},
        {"und", tags({"und"}), R::choiceRequired()},
        {"mul", tags({"mul"}), R::choiceRequired()},
        {"zxx", tags({"zxx"}), R::unusable()},
        {"mis", tags({"mis"}), R::unusable()},
        {"zh", tags({"zh"}), R::mandarin()},
        {"zh-cn", tags({"zh-CN"}), R::mandarin()},
        {"zh-hans", tags({"zh-hans"}), R::mandarin()},
        {"zh-hans-cn", tags({"zh-Hans-CN"}), R::mandarin()},
        {"zh-hant", tags({"zh-hant"}), R::choiceRequired()},
        {"zh-tw", tags({"zh-tw"}), R::other("zh-TW")},
        {"zh-hant-tw", tags({"zh-hant-tw"}), R::other("zh-Hant-TW")},
        {"pt-br", tags({"pt-br"}), R::other("pt-BR")},
        {"es", tags({"es"}), R::other("es")},
        {"deu", tags({"deu-de"}), R::other("de-DE")},
        {"not a language", tags({"qqq"}), R::unusable()},
        {"variant", tags({"de-ch-1901"}), R::unusable()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(resolveReadingLanguage(c.metadata), c.expected) << c.name;
}

TEST(ReadingLanguageChoice, StoredTagsRoundTripAndResolve)
{
    const QList<ReadingLanguageChoice> all = ReadingLanguageChoice::allCases();
    ASSERT_EQ(all.size(), 12);
    EXPECT_EQ(all.front().displayName(), "Automatic");
    EXPECT_EQ(all.back().rawValue(), "uk-UA");
    // Inserting into a set uses both the hash and the equality of a choice; fewer than 12 entries
    // at the end would mean that two choices count as the same.
    QSet<ReadingLanguageChoice> distinct;
    for (const ReadingLanguageChoice& choice : all) {
        EXPECT_EQ(ReadingLanguageChoice::fromRawValue(choice.rawValue()), choice);
        EXPECT_EQ(choice.id(), choice.rawValue());
        distinct.insert(choice);
    }
    EXPECT_EQ(distinct.size(), 12);
    EXPECT_EQ(ReadingLanguageChoice::fromRawValue(""), ReadingLanguageChoice(ReadingLanguageChoice::Case::automatic));
    // Stored tags are matched as written, with no correction of case and no search for a near
    // match. A real language that is not on the list, such as fr, is refused as well.
    EXPECT_FALSE(ReadingLanguageChoice::fromRawValue("en-us"));
    EXPECT_FALSE(ReadingLanguageChoice::fromRawValue("fr"));

    using R = ResolvedReadingLanguage;
    const struct {
        ReadingLanguageChoice::Case choice;
        R expected;
    } resolved[] = {
        {ReadingLanguageChoice::Case::english, R::english()},
        {ReadingLanguageChoice::Case::mandarin, R::mandarin()},
        {ReadingLanguageChoice::Case::spanish, R::other("es")},
        {ReadingLanguageChoice::Case::brazilianPortuguese, R::other("pt-BR")},
        {ReadingLanguageChoice::Case::japanese, R::other("ja-JP")},
        {ReadingLanguageChoice::Case::ukrainian, R::other("uk-UA")},
    };
    for (const auto& c : resolved) {
        const ReadingLanguageChoice choice(c.choice);
        // The choice passes through its stored tag and the parsing of raw tags, so a tag that the
        // resolution could not read would show up here.
        EXPECT_EQ(resolveReadingLanguage(tags({choice.rawValue()})), c.expected) << choice.rawValue().toStdString();
    }
}

} // namespace
} // namespace lumavoce
