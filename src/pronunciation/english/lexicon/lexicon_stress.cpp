#include "pronunciation/english/lexicon/lexicon.h"

#include "pronunciation/english/lexicon/lexicon_text_p.h"

#include <algorithm>

namespace lumavoce {

namespace {

constexpr char16_t primaryMark = u'ˈ';
constexpr char16_t secondaryMark = u'ˌ';

bool hasVowel(const QString& phonemes)
{
    const CharacterSet& vowels = englishVocabulary().vowelPhonemes;
    for (const QString& character : lexicon_text::characters(phonemes)) {
        if (vowels.contains(character))
            return true;
    }
    return false;
}

} // namespace

std::optional<QString> Lexicon::applyStress(const std::optional<QString>& phonemes, std::optional<double> stress)
{
    if (!phonemes || !stress)
        return phonemes;
    const double s = *stress;
    QString p = *phonemes;
    const bool hasPrimary = p.contains(primaryMark);
    const bool hasSecondary = p.contains(secondaryMark);
    if (s < -1) {
        p.remove(primaryMark);
        p.remove(secondaryMark);
        return p;
    }
    if (s == -1 || ((s == 0 || s == -0.5) && hasPrimary)) {
        p.remove(secondaryMark);
        p.replace(primaryMark, secondaryMark);
        return p;
    }
    const bool unmarked = !hasPrimary && !hasSecondary;
    if ((s == 0 || s == 0.5 || s == 1) && unmarked)
        return hasVowel(p) ? restress(QChar(secondaryMark) + p) : p;
    if (s >= 1 && !hasPrimary && hasSecondary) {
        p.replace(secondaryMark, primaryMark);
        return p;
    }
    if (s > 1 && unmarked)
        return hasVowel(p) ? restress(QChar(primaryMark) + p) : p;
    return p;
}

QString Lexicon::restress(const QString& phonemes)
{
    const QStringList characters = lexicon_text::characters(phonemes);
    const CharacterSet& vowels = englishVocabulary().vowelPhonemes;
    struct Keyed {
        double key;
        qsizetype index;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(characters.size());
    for (qsizetype i = 0; i < characters.size(); ++i) {
        double key = double(i);
        const QString& character = characters[i];
        if (character == QChar(primaryMark) || character == QChar(secondaryMark)) {
            for (qsizetype j = i + 1; j < characters.size(); ++j) {
                if (vowels.contains(characters[j])) {
                    key = double(j) - 0.5;
                    break;
                }
            }
        }
        keyed.push_back({key, i});
    }
    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) { return a.key < b.key; });
    QString result;
    result.reserve(phonemes.size());
    for (const Keyed& k : keyed)
        result += characters[k.index];
    return result;
}

} // namespace lumavoce
