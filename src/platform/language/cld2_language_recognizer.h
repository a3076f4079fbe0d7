#pragma once

// Language recognition on CLD2.
//
// CLD2 does not give probabilities. For a text it reports up to three languages with the share
// of the text's letters (in percent) that it assigned to each, and whether the top answer is
// reliable. We map that to hypotheses as follows:
// - an unreliable answer, or an unknown top language, gives no hypotheses at all (so the policy
//   treats the sample as unrecognised rather than trusting a guess);
// - otherwise each reported language with a share above 0 becomes a hypothesis whose probability
//   is its share / 100, so the top share is the confidence and the second share the runner-up;
// - hypotheses are ordered by probability, highest first, ties by identifier.
// Identifiers are CLD2's codes: ISO 639-1 where one exists ("en", "zh"), "zh-Hant" for
// traditional Chinese.

#include "platform/language/language_recognizer.h"

namespace lumavoce {

class CLD2LanguageRecognizer final : public LanguageRecognizer {
public:
    QList<LanguageHypothesis> hypotheses(const QString& text, int maximumCount) const override;
};

} // namespace lumavoce
