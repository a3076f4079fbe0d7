#pragma once

// A compiled form of a document's colour rules that gives the same answer as
// EPUBForegroundStyles::foregroundColor, fast enough for every element of a large document:
// rules are grouped by type name and ordered by precedence so the first rule that matches
// wins, and class tests are bit tests over the classes the rules name.
//
// Build it again after rules are added. One index is used on one thread (it keeps scratch space
// between calls, left clear after each); documents read one after another may share it.

#include "documents/epub/xhtml/epub_foreground_styles.h"

#include <QHash>

#include <vector>

namespace lumavoce {

class EPUBForegroundStyleIndex {
public:
    EPUBForegroundStyleIndex() = default;
    explicit EPUBForegroundStyleIndex(const QList<EPUBForegroundStyles::Rule>& rules);

    std::optional<ReaderTextColor> foregroundColor(const QString& elementName, const std::optional<QString>& id,
                                                   const std::optional<QString>& classAttribute,
                                                   const std::optional<QString>& styleAttribute,
                                                   const std::optional<ReaderTextColor>& parentColor) const;

private:
    struct ClassMask {
        qsizetype word;
        quint64 bits;
    };
    struct CompiledRule {
        std::optional<QString> id;
        std::vector<ClassMask> classes;
        EPUBForegroundStyles::Declaration declaration;
    };

    // Rule numbers in precedence order (important first, then higher specificity, then later),
    // and the same without the rules that name classes: all an element without a known class
    // can match.
    struct Candidates {
        std::vector<int> all;
        std::vector<int> withoutClasses;
    };

    const Candidates& candidatesFor(const QString& elementName) const;
    Candidates candidates(std::vector<int> numbers) const;

    std::vector<CompiledRule> m_rules;
    QHash<QString, int> m_classNumbers;
    // For each type name the rules of that type and the untyped ones; the untyped alone.
    QHash<QString, Candidates> m_candidatesByTag;
    Candidates m_untypedCandidates;
    mutable std::vector<quint64> m_elementClasses;
    mutable std::vector<qsizetype> m_touchedWords;
};

} // namespace lumavoce
