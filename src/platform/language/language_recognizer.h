#pragma once

// Language recognition: which languages a text is written in, as hypotheses with probabilities.
// The interface lets the reading-language policy run on a scripted recogniser in tests.

#include <QList>
#include <QString>

#include <memory>

namespace lumavoce {

struct LanguageHypothesis {
    // BCP-47 language identifier such as "en" or "zh-Hant".
    QString identifier;
    // 0...1.
    double probability = 0;

    bool operator==(const LanguageHypothesis&) const = default;
};

class LanguageRecognizer {
public:
    virtual ~LanguageRecognizer() = default;

    // At most `maximumCount` hypotheses, most probable first; empty when the recogniser has no
    // answer it stands by. Safe to call from any thread; keeps no state between calls.
    virtual QList<LanguageHypothesis> hypotheses(const QString& text, int maximumCount) const = 0;
};

// The recogniser this system ships (CLD2).
std::unique_ptr<LanguageRecognizer> makeDefaultLanguageRecognizer();

} // namespace lumavoce
