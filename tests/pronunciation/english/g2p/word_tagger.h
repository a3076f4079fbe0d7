/*
 * Gives tests a lexical tagger whose tags they choose themselves. setText cuts the text into
 * alternating runs of space and non-space and keeps them in m_ranges; enumerateWords replays them
 * in order until the visitor returns false. setText therefore has to come first, and each call to
 * it discards the earlier ranges.
 */
#pragma once

#include "platform/language/lexical_class_tagger.h"

#include <QHash>
#include <QString>

#include <vector>

namespace lumavoce::testing {

// Splits at white space; each word gets the tag its text is listed with, or `fallback`.
class WordTagger final : public LexicalClassTagger {
public:
    explicit WordTagger(QHash<QString, NLTag> tags = {}, NLTag fallback = NLTag::noun)
        : m_tags(std::move(tags))
        , m_fallback(fallback)
    {
    }

    void setText(const QString& text) override
    {
        m_ranges.clear();
        qsizetype i = 0;
        while (i < text.size()) {
            const bool space = text[i].isSpace();
            qsizetype end = i;
            // The run grows while the space test keeps its answer, so "a  b" gives the ranges {0,
            // 1}, {1, 2} and {3, 1}.
            while (end < text.size() && text[end].isSpace() == space)
                ++end;
            const QString piece = text.mid(i, end - i);
            m_ranges.push_back({{i, end - i}, space ? NLTag::whitespace : m_tags.value(piece, m_fallback)});
            i = end;
        }
    }

    void enumerateWords(const std::function<bool(const TaggedRange&)>& visit) const override
    {
        for (const TaggedRange& range : m_ranges) {
            if (!visit(range))
                return;
        }
    }

private:
    QHash<QString, NLTag> m_tags;
    NLTag m_fallback;
    std::vector<TaggedRange> m_ranges;
};

} // namespace lumavoce::testing
