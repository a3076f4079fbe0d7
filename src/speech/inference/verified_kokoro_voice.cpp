#include "speech/inference/verified_kokoro_voice.h"

#include "foundation/digest.h"

#include <QtEndian>

#include <cmath>
#include <cstring>

namespace lumavoce {

Result<QList<float>, KokoroVoiceLoadFailure> decodeKokoroStyleTable(const QByteArray& bytes,
                                                                    const CancellationToken& token)
{
    if (bytes.size() != kokoroStyleBytes)
        return fail(KokoroVoiceLoadFailure(KokoroVoiceAssetError::invalidSize));
    QList<float> values(kokoroStyleValues);
    const uchar* data = reinterpret_cast<const uchar*>(bytes.constData());
    for (qsizetype i = 0; i < kokoroStyleValues; ++i) {
        if (i % 4096 == 0 && token.isCancelled())
            return fail(KokoroVoiceLoadFailure(CancellationError{}));
        const quint32 bits = qFromLittleEndian<quint32>(data + i * 4);
        float value;
        std::memcpy(&value, &bits, sizeof value);
        if (!std::isfinite(value))
            return fail(KokoroVoiceLoadFailure(KokoroVoiceAssetError::nonfiniteValue));
        values[i] = value;
    }
    return values;
}

Result<VerifiedKokoroVoice, KokoroVoiceLoadFailure> VerifiedKokoroVoice::load(
    const QByteArray& bytes, const QString& voiceID, const CancellationToken& token,
    const QList<SelectedLanguagePack>& catalog)
{
    using F = KokoroVoiceLoadFailure;
    if (token.isCancelled())
        return fail(F(CancellationError{}));
    const SelectedLanguagePack* entry = nullptr;
    for (const SelectedLanguagePack& candidate : catalog) {
        if (candidate.engineKind == LanguagePackEngineKind::kokoro && candidate.voiceID == voiceID) {
            entry = &candidate;
            break;
        }
    }
    if (!entry)
        return fail(F(KokoroVoiceAssetError::unselectedVoice));
    const QString path = QStringLiteral("voices/") + voiceID + QStringLiteral(".bin");
    const LanguagePackAuditionAsset* asset = nullptr;
    for (const LanguagePackAuditionAsset& candidate : entry->verifiedAuditionAssets) {
        if (candidate.relativePath == path) {
            asset = &candidate;
            break;
        }
    }
    if (!asset)
        return fail(F(KokoroVoiceAssetError::unselectedVoice));
    if (bytes.size() != kokoroStyleBytes || asset->byteCount != kokoroStyleBytes)
        return fail(F(KokoroVoiceAssetError::invalidSize));
    const QString digest = hexDigest(lumavoce::sha256(bytes));
    if (digest != asset->sha256)
        return fail(F(KokoroVoiceAssetError::integrityFailure));
    auto table = decodeKokoroStyleTable(bytes, token);
    if (!table)
        return table.failure();
    if (token.isCancelled())
        return fail(F(CancellationError{}));
    return VerifiedKokoroVoice{voiceID, entry->languageCode, digest, std::move(*table)};
}

} // namespace lumavoce
