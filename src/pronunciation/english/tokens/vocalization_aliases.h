#pragma once

// Drawn-out hesitations and exclamations («hmmm», «Ummm», «ahhh», «ooooh») standing as words of
// their own get a short canonical spelling that the lexicon reads in place of the text.

#include "platform/language/lexical_class_tagger.h"
#include "platform/text/text_range.h"

#include <QString>

#include <optional>

namespace lumavoce {

struct EnglishVocalizationAliases {
    enum class Family { hmm, mmm, um, uh, ah, oh, ooh };

    struct Match {
        Family family = Family::hmm;
        QString canonicalSpelling;
        bool operator==(const Match&) const = default;
    };

    // The alias of the token at `range` of `text`, or nothing. An interjection tag accepts the
    // token in any context where it is not glued to a neighbour.
    static std::optional<Match> match(const QString& text, TextRange range, std::optional<NLTag> tag);

    // True when the token is glued to a neighbouring word, address or symbol («o'hmm», «hmm.com»,
    // «#hmm», «hmm-like»).
    static bool isAttached(const QString& before, const QString& after);
};

// The family's name ("hmm", "ooh").
QString familyName(EnglishVocalizationAliases::Family family);

} // namespace lumavoce
