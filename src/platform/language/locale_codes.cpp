#include "platform/language/locale_codes.h"

#include <QHash>
#include <QSet>

#include <unicode/uloc.h>
#include <unicode/uscript.h>

namespace lumavoce {

namespace {

struct LocaleTables {
    QSet<QString> languages;
    // Three-letter code to two-letter code.
    QHash<QString, QString> twoLetterForms;
    QSet<QString> scripts;
    QSet<QString> regions;

    LocaleTables()
    {
        for (const char* const* code = uloc_getISOLanguages(); code && *code; ++code) {
            const QString language = QString::fromLatin1(*code);
            languages.insert(language);
            if (language.size() == 2) {
                const QString threeLetter = QString::fromLatin1(uloc_getISO3Language(*code));
                if (threeLetter.size() == 3) {
                    languages.insert(threeLetter);
                    twoLetterForms.insert(threeLetter, language);
                }
            }
        }
        for (const char* const* code = uloc_getISOCountries(); code && *code; ++code)
            regions.insert(QString::fromLatin1(*code));
        for (int script = 0; script < USCRIPT_CODE_LIMIT; ++script) {
            const char* name = uscript_getShortName(UScriptCode(script));
            if (name && qstrlen(name) == 4)
                scripts.insert(QString::fromLatin1(name));
        }
    }
};

const LocaleTables& tables()
{
    static const LocaleTables instance;
    return instance;
}

} // namespace

bool isISOLanguageCode(const QString& code)
{
    return tables().languages.contains(code);
}

std::optional<QString> twoLetterLanguageCode(const QString& code)
{
    if (code.size() == 2 && tables().languages.contains(code))
        return code;
    const auto found = tables().twoLetterForms.constFind(code);
    if (found == tables().twoLetterForms.constEnd())
        return std::nullopt;
    return *found;
}

bool isISOScriptCode(const QString& code)
{
    return tables().scripts.contains(code);
}

bool isISORegionCode(const QString& code)
{
    return tables().regions.contains(code);
}

} // namespace lumavoce
