#pragma once

// Roman numerals spoken as English words where their context says how: after a section keyword
// a cardinal ("Chapter IV" -> "four"), after a regnal name "the" and an ordinal ("Henry VIII" ->
// "the eighth"). English text only; the caller decides that.
//
// A lone C, D, L or M is a letter, never a numeral: appendices and parts are lettered far more
// often than numbered 50 and up ("Appendix C", "Part D"), and a middle initial follows a first
// name ("Richard M. Stallman"). After a regnal name a one-letter numeral followed by a full stop
// and a capitalised word is an initial too ("John C. Calhoun", "William I. Thomas").

#include "documents/source_range.h"

#include <QList>
#include <QSet>
#include <QString>

#include <optional>

namespace lumavoce {

struct ContextualRomanSpeechReplacement {
    SourceRange range; // the numeral
    QString text;      // the words to say instead

    bool operator==(const ContextualRomanSpeechReplacement&) const = default;
};

// The 30 lower-case names after which a numeral is a regnal number.
const QSet<QString>& regnalNames();

// Every replacement of the text, ordered by location.
QList<ContextualRomanSpeechReplacement> contextualRomanReplacements(const QString& text);
// The replacement whose range is exactly `range`, if any.
std::optional<ContextualRomanSpeechReplacement> contextualRomanReplacement(const QString& text,
                                                                           const SourceRange& range);

} // namespace lumavoce
