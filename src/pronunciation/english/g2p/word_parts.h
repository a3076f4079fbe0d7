#pragma once

// Long words that no dictionary entry covers, read by their known parts before the fallback
// speller sees them. The small spellers cut long words short («floccinaucinihilipilification»
// came out as a dozen phonemes), so a word of at least `minimumLetters` letters is split at its
// parts: prefixes and suffixes (whose readings come from the dictionary's own pairs such as
// «kindness» and «kind»), and dictionary words as compound members. Only the letters no part
// covers go to the speller, and a long run of them goes in syllable-sized pieces, so that every
// letter is voiced. The first word part keeps its primary stress; the others keep at most a
// secondary one.

#include "pronunciation/english/lexicon/lexicon.h"

#include <QHash>
#include <QString>

#include <functional>
#include <optional>

namespace lumavoce {

class WordParts {
public:
    static constexpr qsizetype minimumLetters = 10;
    // A run of unknown letters longer than this is spelled in pieces.
    static constexpr qsizetype longestSpelledRun = 12;
    // Dictionary words shorter than these are no compound members.
    static constexpr qsizetype shortestWordPart = 4;
    static constexpr qsizetype shortestSecondaryPart = 6;

    // Reads the affixes' sounds off the lexicon; an affix whose pair is missing or does not line
    // up is left out.
    explicit WordParts(const Lexicon& lexicon);

    // Absent when `spell` failed (its caller keeps the failure).
    using Speller = std::function<std::optional<QString>(const QString&)>;

    // The phonemes of `word` from its parts and the speller; a word too short to split, or
    // whose known parts cover too little of it, goes to `spell` whole (a long one in pieces).
    std::optional<QString> read(const QString& word, const Speller& spell) const;

    const QHash<QString, QString>& prefixes() const { return m_prefixes; }
    const QHash<QString, QString>& suffixes() const { return m_suffixes; }

private:
    struct Piece;
    std::optional<QString> known(const QString& piece) const;
    std::optional<QString> spellRun(const QString& run, const Speller& spell) const;

    const Lexicon& m_lexicon;
    QHash<QString, QString> m_prefixes;
    QHash<QString, QString> m_suffixes;
};

} // namespace lumavoce
