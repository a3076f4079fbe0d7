#include "views/toolkit/player_model.h"

namespace lumavoce {

std::optional<ReadingSegment> PlayerModel::currentSegment() const
{
    const auto& loaded = plan();
    const qint64 index = segmentIndex();
    if (!loaded || index < 0 || index >= loaded->segments.size())
        return std::nullopt;
    return loaded->segments.at(index);
}

} // namespace lumavoce
