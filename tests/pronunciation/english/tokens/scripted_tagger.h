#pragma once

#include "platform/language/lexical_class_tagger.h"

#include <vector>

namespace lumavoce::testing {

// Reports a fixed list of ranges, whatever text it is given.
class ScriptedTagger final : public LexicalClassTagger {
public:
    explicit ScriptedTagger(std::vector<TaggedRange> ranges)
        : m_ranges(std::move(ranges))
    {
    }

    void setText(const QString& text) override { lastText = text; }
    void enumerateWords(const std::function<bool(const TaggedRange&)>& visit) const override
    {
        for (const TaggedRange& range : m_ranges) {
            if (!visit(range))
                return;
        }
    }

    QString lastText;

private:
    std::vector<TaggedRange> m_ranges;
};

} // namespace lumavoce::testing
