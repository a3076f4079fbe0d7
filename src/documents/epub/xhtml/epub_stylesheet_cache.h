#pragma once

// Linked style sheets kept across the content documents of one publication, which mostly link
// the same few sheets: each distinct sheet is parsed once, and each distinct run of sheets that
// a document adds is compiled into a colour index once. Results are exactly what parsing and
// compiling again would give. Bounded, so that a book of many different sheets costs no more
// than reading them one by one.
//
// Belongs to one extraction and is used by one thread at a time: the indexes it hands out keep
// scratch space, so threads that read documents at once each have a cache of their own.

#include "documents/epub/xhtml/epub_foreground_style_index.h"
#include "documents/epub/xhtml/epub_foreground_styles.h"

#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace lumavoce {

class EPUBStylesheetCache {
public:
    static constexpr qsizetype maximumSheets = 64;
    static constexpr qint64 maximumSheetUTF16Units = 4194304; // all kept sheet texts together
    static constexpr qsizetype maximumIndexes = 64;

    struct Sheet {
        std::optional<int> number; // absent when the sheet was not kept
        EPUBForegroundStyles::ParsedStylesheet parsed;
    };

    // The sheet parsed, from the cache when this text was parsed before.
    Sheet sheet(const QString& text);

    // The index of the rules that the kept sheets numbered `sequence` give when added in that
    // order to a document's empty styles; `make` builds it the first time. The documents that
    // share it are read one after another, by the one thread that uses this cache.
    std::shared_ptr<const EPUBForegroundStyleIndex> index(const QList<int>& sequence,
                                                          const std::function<EPUBForegroundStyleIndex()>& make);

private:
    QHash<QString, int> m_numbers;
    std::vector<EPUBForegroundStyles::ParsedStylesheet> m_sheets;
    qint64 m_keptUnits = 0;
    QHash<QList<int>, std::shared_ptr<const EPUBForegroundStyleIndex>> m_indexes;
};

} // namespace lumavoce
