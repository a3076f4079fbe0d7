/*
 * Converts a text to UTF-8, lets CLD2 judge it and reshapes the raw answer into a sorted list cut
 * to the wanted length. Each early return gives an empty list, so callers handle a single outcome
 * for empty or oversized text, an exception and an unreliable answer. Everything lives in locals,
 * so calls share no state.
 */
#include "platform/language/cld2_language_recognizer.h"

#include <cld2/public/compact_lang_det.h>

#include <QByteArray>

#include <algorithm>
#include <limits>

namespace lumavoce {

QList<LanguageHypothesis> CLD2LanguageRecognizer::hypotheses(const QString& text, int maximumCount) const
{
    if (maximumCount <= 0 || text.isEmpty())
        return {};
    // QString::toUtf8 always produces valid UTF-8 (lone surrogates become U+FFFD), which is
    // what CLD2's unchecked entry requires.
    const QByteArray utf8 = text.toUtf8();
    // CLD2 takes the length as an int. The check is on the UTF-8 size, which can be up to three
    // times the QString's length.
    if (utf8.size() > std::numeric_limits<int>::max())
        return {};

    CLD2::Language languages[3] = {CLD2::UNKNOWN_LANGUAGE, CLD2::UNKNOWN_LANGUAGE, CLD2::UNKNOWN_LANGUAGE};
    int percents[3] = {0, 0, 0};
    int textBytes = 0;
    bool reliable = false;
    try {
        // The argument true marks the input as plain text, so CLD2 does not parse it as HTML.
        CLD2::DetectLanguageSummary(utf8.constData(), int(utf8.size()), true, languages, percents, &textBytes,
                                    &reliable);
    } catch (...) {
        return {};
    }
    if (!reliable || languages[0] == CLD2::UNKNOWN_LANGUAGE)
        return {};

    QList<LanguageHypothesis> result;
    for (int index = 0; index < 3; ++index) {
        if (languages[index] == CLD2::UNKNOWN_LANGUAGE || percents[index] <= 0)
            continue;
        const char* code = CLD2::LanguageCode(languages[index]);
        if (code == nullptr || *code == '\0')
            continue;
        result.append({QString::fromLatin1(code), std::clamp(percents[index], 0, 100) / 100.0});
    }
    std::sort(result.begin(), result.end(), [](const LanguageHypothesis& a, const LanguageHypothesis& b) {
        if (a.probability != b.probability)
            return a.probability > b.probability;
        return a.identifier < b.identifier;
    });
    // Cutting after the sort drops the least probable entries.
    if (result.size() > maximumCount)
        result.resize(maximumCount);
    return result;
}

std::unique_ptr<LanguageRecognizer> makeDefaultLanguageRecognizer()
{
    return std::make_unique<CLD2LanguageRecognizer>();
}

} // namespace lumavoce
