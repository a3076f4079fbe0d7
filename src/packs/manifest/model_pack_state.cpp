/*
 * Turns a progress phase into text, byte counts into a share for display, and compares pack states
 * by kind and text together.
 */
#include "packs/manifest/model_pack_state.h"

#include "packs/manifest/canonical_text.h"

namespace lumavoce {

QString toRawText(ModelPackProgressPhase phase)
{
    switch (phase) {
    case ModelPackProgressPhase::idle:
        return QStringLiteral("idle");
    case ModelPackProgressPhase::validating:
        return QStringLiteral("validating");
    case ModelPackProgressPhase::downloading:
        return QStringLiteral("downloading");
    case ModelPackProgressPhase::installing:
        return QStringLiteral("installing");
    case ModelPackProgressPhase::verifying:
        return QStringLiteral("verifying");
    case ModelPackProgressPhase::removing:
        return QStringLiteral("removing");
    case ModelPackProgressPhase::complete:
        return QStringLiteral("complete");
    }
    // Reached only by a value outside the enumerators; without a default case, compilers can warn
    // when a new phase is left out above.
    return {};
}

double ModelPackProgress::fraction() const
{
    // Also keeps the division below from a zero or negative total.
    if (totalBytes < 1)
        return phase == ModelPackProgressPhase::complete ? 1.0 : 0.0;
    // 50 of 200 bytes gives 0.25; the tests below turn -5 of 100 into 0 and 150 of 100 into 1.
    const double share = double(completedBytes) / double(totalBytes);
    if (share < 0)
        return 0.0;
    return share >= 1 ? 1.0 : share;
}

bool ModelPackState::operator==(const ModelPackState& other) const
{
    return kind == other.kind && canonicallyEqual(text, other.text);
}

} // namespace lumavoce
