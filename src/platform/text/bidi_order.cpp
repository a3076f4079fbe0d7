/*
 * Answers bidi questions about single scalars from ICU's character data, and recovers reading
 * order from display order by running ICU's bidi algorithm in an inverse mode. The result starts
 * as the identity and is overwritten only once ICU has delivered its map.
 */
#include "platform/text/bidi_order.h"

#include "platform/text/icu_bridge_p.h"

#include <unicode/ubidi.h>
#include <unicode/uchar.h>

#include <memory>
#include <numeric>

namespace lumavoce {

namespace {

struct BidiDeleter {
    void operator()(UBiDi* bidi) const { ubidi_close(bidi); }
};

} // namespace

bool isStrongRightToLeft(char32_t scalar)
{
    const UCharDirection direction = u_charDirection(UChar32(scalar));
    return direction == U_RIGHT_TO_LEFT || direction == U_RIGHT_TO_LEFT_ARABIC;
}

bool isStrongLeftToRight(char32_t scalar)
{
    return u_charDirection(UChar32(scalar)) == U_LEFT_TO_RIGHT;
}

bool isBidiControl(char32_t scalar)
{
    return u_hasBinaryProperty(UChar32(scalar), UCHAR_BIDI_CONTROL);
}

std::vector<qsizetype> logicalOrderOfVisualLine(const QString& visual, bool rightToLeft)
{
    std::vector<qsizetype> order(size_t(visual.size()));
    std::iota(order.begin(), order.end(), qsizetype(0));
    if (visual.isEmpty() || !icu_bridge::fitsIcu(visual))
        return order;
    std::unique_ptr<UBiDi, BidiDeleter> bidi(ubidi_open());
    if (!bidi)
        return order;
    UErrorCode status = U_ZERO_ERROR;
    // Must come before ubidi_setPara(), which does the analysis in the mode set at that time.
    ubidi_setReorderingMode(bidi.get(), UBIDI_REORDER_INVERSE_LIKE_DIRECT);
    ubidi_setPara(bidi.get(), reinterpret_cast<const UChar*>(visual.utf16()), int32_t(visual.size()),
                  rightToLeft ? 1 : 0, nullptr, &status);
    // ubidi_getVisualMap() writes one entry per result unit, so the lengths must agree for the map
    // to be large enough.
    if (U_FAILURE(status) || ubidi_getResultLength(bidi.get()) != int32_t(visual.size()))
        return order;
    // The "visual" side of an inverse run is the logical text: its map gives, for each unit of
    // it, where that unit stands in the text that was set.
    std::vector<int32_t> map(order.size());
    ubidi_getVisualMap(bidi.get(), map.data(), &status);
    if (U_FAILURE(status))
        return order;
    for (size_t i = 0; i < map.size(); ++i) {
        if (map[i] < 0 || map[i] >= int32_t(map.size()))
            return order;
        // Three Hebrew letters displayed at 0, 1, 2 give 2, 1, 0: the letter read first stands
        // rightmost, at index 2.
        order[i] = map[i];
    }
    return order;
}

} // namespace lumavoce
