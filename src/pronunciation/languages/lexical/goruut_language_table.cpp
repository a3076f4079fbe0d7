/*
 * Finds a locale's row by an exact, case-sensitive search of a constant table, so "es" or "es-es"
 * finds nothing and a caller must pass "es-ES". The returned strings are copies.
 */
#include "pronunciation/languages/lexical/goruut_language_table.h"

#include <array>

namespace lumavoce {

std::optional<GoruutLanguageRow> goruutLanguageRow(const QString& locale)
{
    struct Row {
        const char16_t* locale;
        const char16_t* language;
        GoruutModelKind kind;
    };
    static constexpr std::array<Row, 8> rows{{
        {u"es-ES", u"Spanish", GoruutModelKind::kokoro},
        {u"fr-FR", u"French", GoruutModelKind::kokoro},
        {u"it-IT", u"Italian", GoruutModelKind::kokoro},
        {u"pt-BR", u"Portuguese", GoruutModelKind::kokoro},
        {u"hi-IN", u"Hindi", GoruutModelKind::kokoro},
        {u"nl-NL", u"Dutch", GoruutModelKind::piper},
        {u"de-DE", u"German", GoruutModelKind::piper},
        {u"uk-UA", u"Ukrainian", GoruutModelKind::piper},
    }};
    for (const Row& row : rows) {
        if (locale == QStringView(row.locale))
            return GoruutLanguageRow{QString::fromUtf16(row.locale), QString::fromUtf16(row.language), row.kind};
    }
    return std::nullopt;
}

QString goruutModelKindName(GoruutModelKind kind)
{
    // Any kind other than kokoro is named "piper", so a new enumerator needs its own case here, or
    // lexicon files would be matched against the wrong name.
    return kind == GoruutModelKind::kokoro ? QStringLiteral("kokoro") : QStringLiteral("piper");
}

} // namespace lumavoce
