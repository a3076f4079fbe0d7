/*
 * Narrows the speech factory's pack definition for a language tag to its id; no definition gives
 * no id.
 */
#include "library/store/packs/pack_for_language.h"

#include "speech/factory/optional_pack_engine_factory.h"

namespace lumavoce {

std::optional<QString> packIDFor(const QString& languageTag)
{
    const auto pack = optionalPackDefinitionForLanguage(languageTag);
    if (!pack)
        return std::nullopt;
    return pack->id;
}

} // namespace lumavoce
