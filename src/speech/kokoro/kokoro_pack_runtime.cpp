#include "speech/kokoro/kokoro_pack_runtime.h"

#include "speech/kokoro/kokoro_tokenizer_pin.h"

namespace lumavoce {

std::optional<SelectedLanguagePack> KokoroPackRuntime::catalogEntry(const QString& id) const
{
    for (const SelectedLanguagePack& entry : catalog) {
        if (entry.id == id)
            return entry;
    }
    return std::nullopt;
}

KokoroPackRuntime KokoroPackRuntime::shipped()
{
    // One reader thread for the process, never torn down during static destruction.
    static const auto* worker =
        new std::shared_ptr<SerialWorker>(std::make_shared<SerialWorker>(QStringLiteral("pack-files")));
    return {&ONNXKokoroSession::shared(), neuralReaderAssetsFolder(), kokoroTokenizerSha256(),
            SelectedLanguagePack::catalog(), *worker};
}

} // namespace lumavoce
