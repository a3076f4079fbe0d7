#include "library/store/reading/unreadable_language_notice.h"

#include "documents/language/reading_language.h"

#include <QLocale>

namespace lumavoce {

QString readingLanguageName(const QString& languageTag)
{
    // The languages a book can be set to are called as the settings call them.
    for (const ReadingLanguageChoice& choice : ReadingLanguageChoice::allCases()) {
        if (choice.value() != ReadingLanguageChoice::Case::automatic
            && choice.rawValue().compare(languageTag, Qt::CaseInsensitive) == 0)
            return choice.displayName();
    }
    const QLocale::Language language = QLocale::codeToLanguage(languageTag.section(u'-', 0, 0));
    if (language == QLocale::AnyLanguage || language == QLocale::C)
        return languageTag;
    return QLocale::languageToString(language);
}

QString unreadableLanguageNotice(const QString& languageTag, bool packOffered)
{
    const QString name = readingLanguageName(languageTag);
    const QString cannot = QStringLiteral("The system voice cannot read %1 text.").arg(name);
    if (packOffered)
        return cannot + QStringLiteral(" Install the %1 voice in Settings → Languages to hear this book.").arg(name);
    return cannot + QStringLiteral(" No %1 voice is included in this build.").arg(name);
}

} // namespace lumavoce
