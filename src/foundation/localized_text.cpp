/*
 * Turns a system language identifier into one of the supported codes, looks an English text up in
 * that language's JSON table, and fills values into the result. The one-argument lookup passes the
 * cached process language and the resources folder to the three-argument one, which opens and
 * parses the table anew on each call. A lookup that fails at any step returns the key, so callers
 * have no error to handle. Formatting is a separate, later step that works on the text the lookup
 * returned.
 */
#include "foundation/localized_text.h"

#include "foundation/resources_folder.h"
#include "foundation/safe_file.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>

#include <vector>

namespace lumavoce {

namespace {

// A table far larger than any translation table: refuse rather than read it.
constexpr qint64 tableByteLimit = qint64(4) << 20;

bool isSupported(QStringView code)
{
    for (QStringView supported : supportedAppLanguageCodes) {
        if (supported == code)
            return true;
    }
    return false;
}

QString preferredLanguageCode()
{
    return appLanguageCodeFromPreferred(QLocale::system().uiLanguages());
}

} // namespace

QString appLanguageCodeFor(QStringView languageIdentifier)
{
    QString identifier = languageIdentifier.toString();
    identifier.replace(QLatin1Char('_'), QLatin1Char('-'));
    const qsizetype dash = identifier.indexOf(QLatin1Char('-'));
    // With no dash the whole identifier is the piece. "NL_be" has become "NL-be" with the dash at
    // 2, so "NL" is cut off and lower-cased to "nl". A leading dash leaves an empty piece, which
    // matches no code.
    const QString first = (dash < 0 ? identifier : identifier.left(dash)).toLower();
    return isSupported(first) ? first : QStringLiteral("en");
}

QString appLanguageCodeFromPreferred(const QStringList& preferredLanguages)
{
    return preferredLanguages.isEmpty() ? QStringLiteral("en") : appLanguageCodeFor(preferredLanguages.first());
}

const QString& appLanguageCode()
{
    static const QString code = preferredLanguageCode();
    return code;
}

const QLocale& appLocale()
{
    // Calling appLanguageCode() here completes its static first, so that string is also destroyed
    // after this locale.
    static const QLocale locale(appLanguageCode());
    return locale;
}

QString localizedAppString(const QString& key, QStringView languageIdentifier, const QString& resourcesFolder)
{
    if (resourcesFolder.isEmpty())
        return key;
    // Only a supported code reaches the file path below, never the identifier itself: "../x"
    // matches no code and reads the "en" table.
    const QString code = appLanguageCodeFor(languageIdentifier);
    auto folder = SafeDirectory::openRoot(resourcesFolder);
    if (!folder)
        return key;
    // Shipped resources: guarded by being ours, hard links allowed as for every installed resource.
    const auto table = folder->readFile(code + QStringLiteral(".lproj/Localizable.json"),
                                        FileReadOptions{tableByteLimit, LinkPolicy::allowHardLinks, false});
    if (!table)
        return key;
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(table->bytes, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        return key;
    const QJsonValue value = document.object().value(key);
    // A missing key gives an undefined value, which is not a string, so this one test covers
    // absent and non-text entries. An empty translation is returned as it is.
    return value.isString() ? value.toString() : key;
}

QString localizedAppString(const QString& key)
{
    return localizedAppString(key, appLanguageCode(), resourcesFolder());
}

QString formatAppString(const QString& format, std::initializer_list<AppFormatArgument> arguments,
                        const QLocale& locale)
{
    const std::vector<AppFormatArgument> values(arguments);
    QLocale numbers = locale;
    numbers.setNumberOptions(QLocale::OmitGroupSeparator);
    QString out;
    out.reserve(format.size());
    // Index of the argument for the next conversion without a number; positional forms leave it
    // alone.
    std::size_t next = 0;
    qsizetype i = 0;
    while (i < format.size()) {
        const QChar c = format.at(i);
        // A "%" at the very end has nothing after it and is copied, which also keeps the reads at
        // i + 1 below in range.
        if (c != QLatin1Char('%') || i + 1 >= format.size()) {
            out.append(c);
            ++i;
            continue;
        }
        if (format.at(i + 1) == QLatin1Char('%')) {
            out.append(QLatin1Char('%'));
            i += 2;
            continue;
        }
        // %[n$][l|ll](d|i|u) or %[n$]@
        qsizetype j = i + 1;
        std::size_t position = 0;
        bool positional = false;
        qsizetype digitsEnd = j;
        while (digitsEnd < format.size() && format.at(digitsEnd).isDigit())
            ++digitsEnd;
        // Digits count as a position only when "$" follows. Otherwise j stays just after the "%",
        // so "%5d" matches nothing below and is kept as written.
        if (digitsEnd > j && digitsEnd < format.size() && format.at(digitsEnd) == QLatin1Char('$')) {
            position = format.mid(j, digitsEnd - j).toULongLong();
            // Positions count from 1. Zero, which is also what a number too large to convert
            // gives, is treated as no position, so position - 1 cannot wrap around.
            positional = position > 0;
            j = digitsEnd + 1;
        }
        if (j < format.size() && format.at(j) == QLatin1Char('@')) {
            const std::size_t index = positional ? position - 1 : next;
            // The type is tested before std::get, which would throw on a mismatch. A wrong type or
            // too few arguments leaves `next` unmoved and falls through to the copy at the end.
            if (index < values.size() && std::holds_alternative<QString>(values[index])) {
                out.append(std::get<QString>(values[index]));
                if (!positional)
                    ++next;
                i = j + 1;
                continue;
            }
        } else {
            qsizetype k = j;
            int longs = 0;
            while (k < format.size() && format.at(k) == QLatin1Char('l') && longs < 2) {
                ++k;
                ++longs;
            }
            if (k < format.size()
                && (format.at(k) == QLatin1Char('d') || format.at(k) == QLatin1Char('i')
                    || format.at(k) == QLatin1Char('u'))) {
                // For "%2$lld" at i = 0, position is 2, j is 3 and k stops at 5 on the "d", so
                // values[1] is used and i moves to 6.
                const std::size_t index = positional ? position - 1 : next;
                if (index < values.size() && std::holds_alternative<qint64>(values[index])) {
                    out.append(numbers.toString(std::get<qint64>(values[index])));
                    if (!positional)
                        ++next;
                    i = k + 1;
                    continue;
                }
            }
        }
        // Not a conversion we fill: keep the "%" and go on.
        out.append(c);
        ++i;
    }
    return out;
}

} // namespace lumavoce
