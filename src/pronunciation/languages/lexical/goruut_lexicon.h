#pragma once

// A lexical pack's own word lexicon ("pronunciation-lexicon.json"), validated: words it knows
// and the phoneme symbols the pack's voice can read (always holding the space).
//
// The file: {"schemaVersion":1, "locale", "modelKind", "goruutLanguage", "goruutVersion":"0.6.3",
// "lookup":{word: phonemes} (1 to 200000 entries), "allowedPhonemes":[symbol] (at most 1000;
// entries of other than one scalar are ignored)}; other keys are ignored. Every refusal is
// invalidAsset, whatever its reason.

#include "foundation/result.h"
#include "pronunciation/languages/lexical/goruut_language_table.h"
#include "speech/engine/optional_speech_error.h"

#include <QByteArrayView>
#include <QHash>
#include <QSet>
#include <QString>

namespace lumavoce {

struct GoruutLexicon {
    QString locale;
    QString goruutLanguage;
    GoruutModelKind modelKind = GoruutModelKind::kokoro;
    QHash<QString, QString> lookup;
    QSet<char32_t> allowed;

    static Result<GoruutLexicon, OptionalSpeechError> load(QByteArrayView bytes, const QString& locale);

    // True when every scalar of `text` is allowed.
    bool allows(const QString& text) const;

    static constexpr qsizetype maximumBytes = 32000000;
    static constexpr qsizetype maximumEntries = 200000;
    static constexpr qsizetype maximumAllowedEntries = 1000;
    static constexpr qsizetype maximumKeyScalars = 80;
    static constexpr qsizetype maximumValueScalars = 250;
};

// The number of Unicode scalars of a text.
qsizetype scalarCount(const QString& text);

} // namespace lumavoce
