#include "platform/text/case_mapping.h"

#include "platform/text/icu_bridge_p.h"
#include "platform/text/normalization.h"
#include "platform/text/unicode_properties.h"

#include <unicode/translit.h>
#include <unicode/uchar.h>

#include <memory>

namespace lumavoce {

QString lowercased(const QString& text, const QString& locale)
{
    // ASCII lowers to ASCII letter for letter everywhere but where a locale gives the capital I
    // a form of its own (Turkish, Azerbaijani): answered here without ICU when that cannot
    // matter, and without a copy when there is no capital at all.
    bool ascii = true;
    bool capital = false;
    bool capitalI = false;
    for (const QChar unit : text) {
        const char16_t u = unit.unicode();
        if (u >= 0x80) {
            ascii = false;
            break;
        }
        capital = capital || (u >= u'A' && u <= u'Z');
        capitalI = capitalI || u == u'I';
    }
    if (ascii && !capital)
        return text;
    if (ascii && (locale.isEmpty() || !capitalI)) {
        QString lower = text;
        for (QChar& unit : lower) {
            if (unit >= u'A' && unit <= u'Z')
                unit = QChar(unit.unicode() + (u'a' - u'A'));
        }
        return lower;
    }
    icu::UnicodeString copy = icu_bridge::alias(text);
    copy.toLower(icu_bridge::locale(locale));
    return icu_bridge::toQString(copy);
}

QString uppercased(const QString& text, const QString& locale)
{
    icu::UnicodeString copy = icu_bridge::alias(text);
    copy.toUpper(icu_bridge::locale(locale));
    return icu_bridge::toQString(copy);
}

QString capitalized(const QString& text, const QString& locale)
{
    icu::UnicodeString copy = icu_bridge::alias(text);
    copy.toTitle(nullptr, icu_bridge::locale(locale));
    return icu_bridge::toQString(copy);
}

QString caseFolded(const QString& text)
{
    icu::UnicodeString copy = icu_bridge::alias(text);
    copy.foldCase(U_FOLD_CASE_DEFAULT);
    return icu_bridge::toQString(copy);
}

namespace {

QString dropNonspacingMarks(const QString& decomposed)
{
    QString result;
    result.reserve(decomposed.size());
    for (qsizetype index = 0; index < decomposed.size();) {
        const char32_t scalar = scalarAt(decomposed, index);
        const qsizetype length = utf16Length(scalar);
        if (generalCategory(scalar) != GeneralCategory::nonspacingMark)
            result.append(decomposed.constData() + index, length);
        index += length;
    }
    return result;
}

} // namespace

QString removingDiacritics(const QString& text)
{
    return canonicalComposition(dropNonspacingMarks(canonicalDecomposition(text)));
}

QString widthFolded(const QString& text)
{
    QString result;
    result.reserve(text.size());
    for (qsizetype index = 0; index < text.size();) {
        const char32_t scalar = scalarAt(text, index);
        const qsizetype length = utf16Length(scalar);
        const auto type = u_getIntPropertyValue(UChar32(scalar), UCHAR_DECOMPOSITION_TYPE);
        if (type == U_DT_WIDE || type == U_DT_NARROW)
            result.append(compatibilityComposition(text.mid(index, length)));
        else
            result.append(text.constData() + index, length);
        index += length;
    }
    return result;
}

QString caseAndDiacriticFolded(const QString& text)
{
    // en_US_POSIX has no case rules of its own, so default folding is that locale's folding.
    return canonicalComposition(dropNonspacingMarks(canonicalDecomposition(caseFolded(text))));
}

std::optional<QString> transliteratedToLatin(const QString& text)
{
    // Building the transform is costly; each thread keeps its own since a Transliterator is
    // not meant for concurrent use.
    thread_local std::unique_ptr<icu::Transliterator> transform = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::Transliterator> made(
            icu::Transliterator::createInstance(icu::UnicodeString(u"Any-Latin"), UTRANS_FORWARD, status));
        return U_SUCCESS(status) ? std::move(made) : nullptr;
    }();
    if (!transform || !icu_bridge::fitsIcu(text))
        return std::nullopt;
    icu::UnicodeString copy = icu_bridge::alias(text);
    transform->transliterate(copy);
    return icu_bridge::toQString(copy);
}

} // namespace lumavoce
