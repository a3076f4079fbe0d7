#pragma once

// The eight lexical locales: the language name each hands to the lexical bridge and the family
// of voice that reads it. A locale outside the table is not a lexical language.

#include <QString>

#include <optional>

namespace lumavoce {

enum class GoruutModelKind { kokoro, piper };

struct GoruutLanguageRow {
    QString locale;   // "es-ES"
    QString language; // "Spanish": the bridge's name
    GoruutModelKind modelKind = GoruutModelKind::kokoro;
};

std::optional<GoruutLanguageRow> goruutLanguageRow(const QString& locale);
// "kokoro" or "piper", as pack lexicons write it.
QString goruutModelKindName(GoruutModelKind kind);

} // namespace lumavoce
