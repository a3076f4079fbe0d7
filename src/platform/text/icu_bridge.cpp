/*
 * Turns locale names into ICU locales and opens a UText directly over a QString's buffer, which
 * must outlive the handle.
 */
#include "platform/text/icu_bridge_p.h"

namespace lumavoce::icu_bridge {

icu::Locale locale(const QString& name)
{
    if (name.isEmpty())
        return icu::Locale::getRoot();
    const QByteArray bytes = name.toUtf8();
    // A hyphen marks a language tag such as "pt-BR"; "en_US_POSIX" skips this, and a tag ICU
    // rejects falls through to the plain constructor.
    if (name.contains(u'-')) {
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale tagged = icu::Locale::forLanguageTag(bytes.constData(), status);
        if (U_SUCCESS(status) && !tagged.isBogus())
            return tagged;
    }
    return icu::Locale(bytes.constData());
}

UTextHandle::UTextHandle(const QString& text)
{
    UErrorCode status = U_ZERO_ERROR;
    // With its length given the text needs no terminating zero (see alias()).
    m_text = utext_openUChars(nullptr, reinterpret_cast<const UChar*>(text.constData()), int64_t(text.size()), &status);
    // The status is reset because ICU calls do nothing when handed a failure.
    if (U_FAILURE(status))
        m_text = utext_openUChars(nullptr, u"", 0, &(status = U_ZERO_ERROR));
}

UTextHandle::~UTextHandle()
{
    utext_close(m_text);
}

} // namespace lumavoce::icu_bridge
