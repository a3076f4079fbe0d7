/*
 * Compiles colour rules into a form that finds one element's colour with few tests. Construction
 * numbers the class names, turns the classes of a rule into bit masks and sorts candidate lists by
 * type name. A lookup picks one list, marks the element's classes in scratch words, takes the
 * first rule that matches, clears the marks and then weighs the inline style. Rules are known by
 * their position in the list given at construction, so the tables depend on that order.
 */
#include "documents/epub/xhtml/epub_foreground_style_index.h"

#include "platform/text/whitespace.h"

#include <algorithm>

namespace lumavoce {

namespace {

using Rule = EPUBForegroundStyles::Rule;

// Calls `visit` with each whitespace-separated piece of the text.
template<class Visit>
void forEachClassName(const QString& text, Visit&& visit)
{
    // A start of -1 means no name is open. The loop runs one step past the end so that a name
    // touching the end is still closed; the size test comes first, which keeps text[index] in
    // range. For " a bc" the visits come at index 2 and index 5.
    qsizetype start = -1;
    for (qsizetype index = 0; index <= text.size(); ++index) {
        const bool separator = index == text.size() || isWhitespaceUnit(text[index].unicode());
        if (separator && start >= 0) {
            visit(QStringView(text).sliced(start, index - start));
            start = -1;
        } else if (!separator && start < 0) {
            start = index;
        }
    }
}

} // namespace

EPUBForegroundStyleIndex::EPUBForegroundStyleIndex(const QList<Rule>& rules)
{
    m_rules.reserve(rules.size());
    for (const Rule& rule : rules) {
        CompiledRule& compiled = m_rules.emplace_back();
        compiled.id = rule.id;
        compiled.declaration = rule.declaration;
        QHash<qsizetype, quint64> words;
        for (const QString& name : rule.classes) {
            auto found = m_classNumbers.constFind(name);
            if (found == m_classNumbers.constEnd())
                found = m_classNumbers.insert(name, int(m_classNumbers.size()));
            const int classNumber = *found;
            // Class number 70 lands in word 1, bit 6. The shifted one is 64 bits wide because the
            // shift can reach 63.
            words[classNumber / 64] |= quint64(1) << (classNumber % 64);
        }
        for (auto word = words.cbegin(); word != words.cend(); ++word)
            compiled.classes.push_back({word.key(), word.value()});
    }
    // Rounds up to whole words: 65 class names need 2, none need 0.
    m_elementClasses.assign((m_classNumbers.size() + 63) / 64, 0);

    // Precedence: importance, then specificity, then the later rule.
    auto precedes = [&rules](int left, int right) {
        const Rule& a = rules[left];
        const Rule& b = rules[right];
        if (a.declaration.important != b.declaration.important)
            return a.declaration.important;
        if (a.specificity != b.specificity)
            return a.specificity > b.specificity;
        // Two different rules have different numbers, so no ties remain and an unstable sort gives
        // one fixed order.
        return left > right;
    };
    std::vector<int> untyped;
    for (int number = 0; number < int(rules.size()); ++number) {
        if (!rules[number].tag)
            untyped.push_back(number);
    }
    for (int number = 0; number < int(rules.size()); ++number) {
        const std::optional<QString>& tag = rules[number].tag;
        if (tag && !m_candidatesByTag.contains(*tag)) {
            std::vector<int> numbers = untyped;
            for (int other = 0; other < int(rules.size()); ++other) {
                if (rules[other].tag == tag)
                    numbers.push_back(other);
            }
            // The merged list is sorted as a whole because the two groups interleave: an untyped
            // ".x" (10) goes ahead of a plain "p" (1).
            std::sort(numbers.begin(), numbers.end(), precedes);
            m_candidatesByTag.insert(*tag, candidates(std::move(numbers)));
        }
    }
    std::sort(untyped.begin(), untyped.end(), precedes);
    m_untypedCandidates = candidates(std::move(untyped));
}

EPUBForegroundStyleIndex::Candidates EPUBForegroundStyleIndex::candidates(std::vector<int> numbers) const
{
    Candidates made;
    for (int number : numbers) {
        // Filtering keeps the order of `numbers`, so they must arrive sorted.
        if (m_rules[size_t(number)].classes.empty())
            made.withoutClasses.push_back(number);
    }
    made.all = std::move(numbers);
    return made;
}

const EPUBForegroundStyleIndex::Candidates& EPUBForegroundStyleIndex::candidatesFor(const QString& elementName) const
{
    const auto found = m_candidatesByTag.constFind(elementName);
    return found == m_candidatesByTag.constEnd() ? m_untypedCandidates : *found;
}

std::optional<ReaderTextColor> EPUBForegroundStyleIndex::foregroundColor(
    const QString& elementName, const std::optional<QString>& id, const std::optional<QString>& classAttribute,
    const std::optional<QString>& styleAttribute, const std::optional<ReaderTextColor>& parentColor) const
{
    const Candidates& candidates = candidatesFor(elementName);
    const CompiledRule* winner = nullptr;
    if (!candidates.all.empty()) {
        if (classAttribute && !m_classNumbers.isEmpty()) {
            forEachClassName(*classAttribute, [this](QStringView name) {
                const auto found = m_classNumbers.constFind(name.toString());
                if (found == m_classNumbers.constEnd())
                    return;
                const qsizetype word = *found / 64;
                // The word is recorded before its first bit goes in. Tested afterwards it would
                // not be zero, and its bits would leak into the next element.
                if (m_elementClasses[word] == 0)
                    m_touchedWords.push_back(word);
                m_elementClasses[word] |= quint64(1) << (*found % 64);
            });
        }
        // Rules that name classes cannot match an element without a known class.
        for (int number : m_touchedWords.empty() ? candidates.withoutClasses : candidates.all) {
            const CompiledRule& rule = m_rules[number];
            if (rule.id && (!id || *rule.id != *id))
                continue;
            const bool hasClasses =
                std::all_of(rule.classes.begin(), rule.classes.end(), [this](const ClassMask& mask) {
                    // A rule asking for bits 3 and 5 (0x28) fails on an element that has just bit
                    // 3 (0x08). A rule without masks passes.
                    return (m_elementClasses[mask.word] & mask.bits) == mask.bits;
                });
            if (hasClasses) {
                winner = &rule;
                break;
            }
        }
        for (qsizetype word : m_touchedWords)
            m_elementClasses[word] = 0;
        m_touchedWords.clear();
    }

    std::optional<EPUBForegroundStyles::Declaration> chosen;
    if (winner)
        chosen = winner->declaration;
    if (styleAttribute) {
        const auto inlineDeclaration = EPUBForegroundStyles::parseDeclarationBlock(*styleAttribute);
        // The inline style loses in one case: the rule is important and the inline declaration is
        // not.
        if (inlineDeclaration && (!chosen || !chosen->important || inlineDeclaration->important))
            chosen = inlineDeclaration;
    }
    if (!chosen || chosen->value.isInherit())
        return parentColor;
    return chosen->value.color;
}

} // namespace lumavoce
