#pragma once

// What an English dictionary stores under a word: either one phoneme string, or a map from a
// tag key ("DEFAULT", "NOUN", "VBD", ...) to a phoneme string that may be absent (JSON null).

#include <QHash>
#include <QString>

#include <optional>
#include <utility>
#include <variant>
#include <vector>

namespace lumavoce {

using TaggedPhonemes = QHash<QString, std::optional<QString>>;
using LexiconEntry = std::variant<QString, TaggedPhonemes>;

// A dictionary file's words in the order its JSON object enumerates them.
using DictionaryEntries = std::vector<std::pair<QString, LexiconEntry>>;

// A grown dictionary, looked up by exact, case-sensitive word.
using Dictionary = QHash<QString, LexiconEntry>;

} // namespace lumavoce
