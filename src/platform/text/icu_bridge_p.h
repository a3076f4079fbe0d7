#pragma once

// Private to this folder: moving text between QString and ICU without copying where ICU allows.

#include <QString>

#include <unicode/locid.h>
#include <unicode/unistr.h>
#include <unicode/utext.h>

#include <climits>

namespace lumavoce::icu_bridge {

// A read-only ICU alias of the QString's buffer; valid while `text` lives unchanged. The alias
// carries its length, so it needs no terminating zero: constData() is used because utf16() may
// reallocate a string that wraps static data, a write that races when the same string object is
// read by several threads.
inline icu::UnicodeString alias(const QString& text)
{
    return icu::UnicodeString(false, reinterpret_cast<const char16_t*>(text.constData()), int32_t(text.size()));
}

inline QString toQString(const icu::UnicodeString& text)
{
    return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

// ICU counts in int32_t; larger texts are outside what these services accept.
inline bool fitsIcu(const QString& text)
{
    return text.size() < qsizetype(INT32_MAX);
}

// A locale from a BCP-47 tag ("pt-BR") or an ICU identifier ("en_US_POSIX"); empty is root.
icu::Locale locale(const QString& name);

// RAII UText over a QString's buffer (no copy).
class UTextHandle {
public:
    explicit UTextHandle(const QString& text);
    ~UTextHandle();
    UTextHandle(const UTextHandle&) = delete;
    UTextHandle& operator=(const UTextHandle&) = delete;
    UText* get() const { return m_text; }

private:
    UText* m_text = nullptr;
};

} // namespace lumavoce::icu_bridge
