#pragma once

// The small word tables of the lexicon's lookup: symbols read as words, the currencies with
// their unit words and the endings a number may carry. Built once, read-only afterwards.

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <utility>

namespace lumavoce {

struct LexiconWordTables {
    QHash<QString, QString> lexiconSymbolWords;                // read for any token: "%" → "percent"
    QHash<QString, QString> punctuationSymbolWords;            // read for punctuation tokens only: "." → "dot"
    QHash<QString, std::pair<QString, QString>> currencyWords; // symbol → (unit, subunit)
    QSet<QString> ordinalSuffixes;
    QStringList numberSuffixes; // stripped by the number test, first match only
};

const LexiconWordTables& lexiconWordTables();

} // namespace lumavoce
