#pragma once

// The words a dialect's speller has spelled, kept so that a word met again (a character's name
// on every page of a novel) is not decoded again: decoding is greedy and the model never
// changes, so the same word always gives the same phonemes. Bounded: when full it starts over.
// Used on its owner's serial worker only.

#include <QHash>
#include <QString>

#include <optional>

namespace lumavoce {

class SpelledWords {
public:
    static constexpr qsizetype capacity = 4096;

    std::optional<QString> find(const QString& word) const;
    void remember(const QString& word, const QString& phonemes);
    qsizetype size() const { return m_words.size(); }

private:
    QHash<QString, QString> m_words;
};

} // namespace lumavoce
