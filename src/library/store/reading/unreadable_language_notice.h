#pragma once

// What the reader is told when no voice of this build reads a book's language: the system voice
// has a voice for the language but cannot read its text (espeak-ng's Japanese voice calls every
// kanji "Chinese letter"), so installing a system voice would not help. The sentence names the
// language, and names Settings → Languages only when this build offers a pack for it there.

#include <QString>

namespace lumavoce {

// The English name of the reading language of `languageTag` ("Japanese", "Persian"; "Mandarin
// Chinese" for zh-CN); the tag itself when the language has no name.
QString readingLanguageName(const QString& languageTag);

QString unreadableLanguageNotice(const QString& languageTag, bool packOffered);

} // namespace lumavoce
