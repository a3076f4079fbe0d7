#pragma once

// Loads a pinned English pronunciation dictionary: the file must be a plain file directly in a
// real folder, of exactly its pinned size and digest, and hold a JSON object within the
// dictionary format's limits. Nothing is cached; each call reads and checks the file afresh.

#include "foundation/cancellation.h"
#include "foundation/result.h"
#include "foundation/safe_file.h"
#include "pronunciation/english/lexicon/lexicon_entry.h"
#include "pronunciation/english/tokens/english_vocabulary.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <variant>

namespace lumavoce {

enum class MisakiResourceError {
    unavailable,       // raised by nothing here; kept for the callers' vocabulary
    unsafeAsset,       // name not pinned, folder not a real folder, file outside the folder
    integrityFailure,  // not a plain regular file, or size or digest differs from the pin
    invalidDictionary, // not JSON, or outside the dictionary format's limits
};

using DictionaryLoadError = std::variant<MisakiResourceError, SafeFileError, CancellationError>;

struct DataResourcesUtil {
    struct ExpectedAsset {
        qint64 bytes = 0;
        QString sha256; // 64 lower-case hexadecimal digits
        bool operator==(const ExpectedAsset&) const = default;
    };
    using ExpectedAssets = QHash<QString, ExpectedAsset>;

    static constexpr qsizetype maximumWords = 150000;
    static constexpr qsizetype maximumWordBytes = 512;
    static constexpr qsizetype maximumTags = 16;
    static constexpr qsizetype maximumTagBytes = 32;
    static constexpr qsizetype maximumPhonemeBytes = 256;

    // `name` must be a key of `pins` and lie directly in `folder`. Fails with
    // MisakiResourceError, the file layer's error when the folder or file cannot be queried or
    // read, or the cancellation error (at the start, after each 1 MiB piece and every 4096
    // words).
    static Result<DictionaryEntries, DictionaryLoadError> loadDictionary(const QString& name, const QString& folder,
                                                                         const CharacterSet& allowed,
                                                                         const ExpectedAssets& pins,
                                                                         const CancellationToken& token);

    // The file's bytes when they match the pin exactly.
    static Result<QByteArray, DictionaryLoadError> readVerified(const SafeDirectory& folder, const QString& name,
                                                                const ExpectedAsset& pin,
                                                                const CancellationToken& token);

    // A phoneme string: 1 to 256 UTF-8 bytes, every character allowed.
    static bool validatePhonemes(const QString& text, const CharacterSet& allowed);
};

} // namespace lumavoce
