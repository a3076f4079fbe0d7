#include "speech/kokoro/kokoro_tokenizer_pin.h"

namespace lumavoce {

const QString& kokoroTokenizerSha256()
{
    static const QString digest = QStringLiteral("77a02c8e164413299b4b4c403b14f8e0e1c1b727db4d46a09d6327b861060a34");
    return digest;
}

} // namespace lumavoce
