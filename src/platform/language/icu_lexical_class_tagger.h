#pragma once

// English lexical-class tagging over ICU's word break rules.
//
// Ranges: ICU's word boundaries with English rules (they keep «don't» and «1,000.50» whole and
// split «$» off); neighbouring whitespace pieces are joined into one range, a paragraph break
// when it holds a line break.
// Punctuation and symbols: by general category (Ps/Pe parentheses, Pi/Pf quotes, Pd dash);
// an ASCII quote opens at the start, after whitespace or after an opening mark and closes
// elsewhere; «. ! ? …» end sentences, «, ; :» are punctuation, the rest other punctuation.
// Words: closed-class lists, then a word-class table with the likeliest class of about 33,000
// words, then hesitation shapes («hmmm») and suffix rules; a few context rules settle
// noun/verb/adjective readings. Name types are never given.

#include "platform/language/lexical_class_tagger.h"

#include <memory>
#include <vector>

namespace lumavoce {

class IcuLexicalClassTagger final : public LexicalClassTagger {
public:
    IcuLexicalClassTagger();
    ~IcuLexicalClassTagger() override;

    void setText(const QString& text) override;
    void enumerateWords(const std::function<bool(const TaggedRange&)>& visit) const override;

    // The ranges of the text last set, as enumerateWords reports them.
    const std::vector<TaggedRange>& ranges() const { return m_ranges; }

private:
    struct BreakIterator;
    std::unique_ptr<BreakIterator> m_breaks;
    QString m_text;
    std::vector<TaggedRange> m_ranges;
};

} // namespace lumavoce
