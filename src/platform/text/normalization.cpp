/*
 * Converts text between Unicode normalisation forms and compares texts by their canonical
 * decomposition, using ICU's Normalizer2 instances. The four conversions differ only in the form
 * they pass to one helper, which gives the input back unchanged when ICU cannot process it. Both
 * comparisons build on the decomposition, so they inherit that fallback.
 */
#include "platform/text/normalization.h"

#include "platform/text/icu_bridge_p.h"

#include <unicode/normalizer2.h>

namespace lumavoce {

namespace {

enum class Form { nfc, nfd, nfkc, nfkd };

// ICU owns the returned instance, so callers must not delete it; null means ICU could not provide
// it.
const icu::Normalizer2* normalizer(Form form)
{
    UErrorCode status = U_ZERO_ERROR;
    switch (form) {
    case Form::nfc:
        return icu::Normalizer2::getNFCInstance(status);
    case Form::nfd:
        return icu::Normalizer2::getNFDInstance(status);
    case Form::nfkc:
        return icu::Normalizer2::getNFKCInstance(status);
    case Form::nfkd:
        return icu::Normalizer2::getNFKDInstance(status);
    }
    return nullptr;
}

QString normalized(const QString& text, Form form)
{
    const icu::Normalizer2* instance = normalizer(form);
    if (!instance || !icu_bridge::fitsIcu(text))
        return text;
    const icu::UnicodeString source = icu_bridge::alias(text);
    UErrorCode status = U_ZERO_ERROR;
    // A full-length span proves the text is already in the form. A shorter one proves nothing:
    // under NFC, e + U+0301 spans 0 of 2 units and is then composed into one.
    const int32_t normalPrefix = instance->spanQuickCheckYes(source, status);
    if (U_SUCCESS(status) && normalPrefix == source.length())
        return text;
    // ICU calls return at once on a failure status, so an error from the quick check must not
    // reach normalize().
    status = U_ZERO_ERROR;
    const icu::UnicodeString result = instance->normalize(source, status);
    return U_SUCCESS(status) ? icu_bridge::toQString(result) : text;
}

} // namespace

QString canonicalComposition(const QString& text)
{
    return normalized(text, Form::nfc);
}
QString canonicalDecomposition(const QString& text)
{
    return normalized(text, Form::nfd);
}
QString compatibilityComposition(const QString& text)
{
    return normalized(text, Form::nfkc);
}
QString compatibilityDecomposition(const QString& text)
{
    return normalized(text, Form::nfkd);
}

bool isCanonicallyComposed(const QString& text)
{
    const icu::Normalizer2* instance = normalizer(Form::nfc);
    if (!instance || !icu_bridge::fitsIcu(text))
        return false;
    UErrorCode status = U_ZERO_ERROR;
    const bool result = instance->isNormalized(icu_bridge::alias(text), status);
    return U_SUCCESS(status) && result;
}

bool isCanonicallyEquivalent(const QString& a, const QString& b)
{
    if (a == b)
        return true;
    return canonicalDecomposition(a) == canonicalDecomposition(b);
}

int compareCanonically(const QString& a, const QString& b)
{
    if (a == b)
        return 0;
    // Named locals, because the aliases below read these strings' buffers.
    const QString left = canonicalDecomposition(a);
    const QString right = canonicalDecomposition(b);
    // Code point order, which differs from UTF-16 unit order above the surrogates.
    const icu::UnicodeString l = icu_bridge::alias(left);
    const icu::UnicodeString r = icu_bridge::alias(right);
    // By unit, U+1F600 (D83D DE00) would sort before U+FF5E; by code point it sorts after.
    const int8_t order = l.compareCodePointOrder(r);
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

} // namespace lumavoce
