#pragma once

// The interface language and the lookup of user-facing texts.
//
// Texts are written in English in the code; the English text is the key into one table per
// interface language, "<code>.lproj/Localizable.json" among the resources (a JSON object of
// English key to translated text). A missing folder, table or key gives the key itself, so
// whatever is not translated shows in English. The lookup never falls back to another
// language's table.
//
// Texts with numbers are looked up first and filled afterwards with formatAppString and
// appLocale(); table text is never handed to printf.

#include <QLocale>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <array>
#include <initializer_list>
#include <variant>

namespace lumavoce {

// The eleven interface languages, in their fixed order.
inline constexpr std::array<QStringView, 11> supportedAppLanguageCodes = {u"en", u"nl", u"fr", u"hi", u"de", u"it",
                                                                          u"ja", u"zh", u"pt", u"es", u"uk"};

// The language rule: "_" becomes "-", the first "-"-separated piece (empty pieces kept) is
// lower-cased, and it is the language when it is one of the supported codes, else "en".
// pt_BR → "pt", zh-Hant-TW → "zh", "-de" → "en".
QString appLanguageCodeFor(QStringView languageIdentifier);

// The code for a list of preferred languages: only the first entry counts; none gives "en".
QString appLanguageCodeFromPreferred(const QStringList& preferredLanguages);

// The process's interface language, chosen once on first use from the system's preferred
// languages; a change takes effect at the next launch. Thread-safe.
const QString& appLanguageCode();

// A locale named by appLanguageCode(), made once on first use. Thread-safe.
const QLocale& appLocale();

// The text for `key` in the table of the language the identifier names, read from
// `resourcesFolder`; the key itself when there is no such folder, table or entry. Keeps no state;
// safe from any thread.
QString localizedAppString(const QString& key, QStringView languageIdentifier, const QString& resourcesFolder);

// The text for `key` in the process's interface language, from the application's resources.
QString localizedAppString(const QString& key);

// One value for a format text.
using AppFormatArgument = std::variant<qint64, QString>;

// Fills a format text such as "%lld books" or "Page %1$lld of %2$lld": integer conversions
// (%d, %ld, %lld, %u, %lu, %llu, %i) take the next integer argument written in `locale`'s digits
// without grouping, %@ the next text, %% gives "%". Positional forms (%2$lld) pick an argument by
// number. A conversion without a matching argument is left as written.
QString formatAppString(const QString& format, std::initializer_list<AppFormatArgument> arguments,
                        const QLocale& locale = appLocale());

} // namespace lumavoce
