#include "speech/optional/piper_model_identity.h"

namespace lumavoce {

namespace {

// Until a Piper pack's files are delivered its configuration pin is this value, which no real
// file of the pinned size has: such a voice is refused, never loaded unchecked.
QString undeliveredDigest()
{
    return QString(64, u'0');
}

} // namespace

const QHash<QString, PiperModelIdentity>& PiperModelIdentity::table()
{
    static const QHash<QString, PiperModelIdentity> identities{
        {QStringLiteral("nl_NL-alex-medium"), {22050, 4965, undeliveredDigest()}},
        {QStringLiteral("de_DE-mls-medium"), {22050, 8948, undeliveredDigest()}},
        {QStringLiteral("uk_UA-lada-x_low"), {16000, 4186, undeliveredDigest()}},
    };
    return identities;
}

std::optional<PiperModelIdentity> PiperModelIdentity::forVoice(const QString& voiceID)
{
    const auto& identities = table();
    const auto found = identities.constFind(voiceID);
    if (found == identities.constEnd())
        return std::nullopt;
    return *found;
}

} // namespace lumavoce
