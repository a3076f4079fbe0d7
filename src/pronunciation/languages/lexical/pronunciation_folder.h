#pragma once

// The "Pronunciation" folder of an installed lexical pack: its location is checked, and each of
// its three files must be a regular file with one link (no symbolic link), of 1 byte up to its
// ceiling. The files are verified against their pins at install; here only their shape and
// size are tested, before every use. Blocking; call on a serial worker.

#include "foundation/result.h"
#include "foundation/safe_file.h"
#include "speech/engine/optional_speech_error.h"

#include <QByteArray>
#include <QUrl>

#include <array>
#include <variant>

namespace lumavoce {

struct PronunciationFileCeiling {
    const char* name;
    qint64 ceiling;
};

inline constexpr std::array<PronunciationFileCeiling, 3> pronunciationFileCeilings{{
    {"pronunciation-lexicon.json", 32000000},
    {"language.json", 1000000},
    {"weights4.json.zlib", 24000000},
}};

inline constexpr const char* pronunciationFolderName = "Pronunciation";
inline constexpr const char* pronunciationLexiconFile = "pronunciation-lexicon.json";

// The verified, link-resolved location of `modelsFolder`/Pronunciation; unsafeAsset when the
// location or any file fails its tests (the first failing file ends the tests).
Result<QUrl, OptionalSpeechError> verifyPronunciationFolder(const QUrl& modelsFolder);

// The bytes of "pronunciation-lexicon.json" in the verified folder, read through the safe-file
// helper under its ceiling with one link: a file past the ceiling, a link or a second hard link
// is unsafeAsset (also when the file changed since the folder test); other read failures of
// the system are passed on.
Result<QByteArray, std::variant<OptionalSpeechError, SafeFileError>> readPronunciationLexicon(const QUrl& folder);

} // namespace lumavoce
