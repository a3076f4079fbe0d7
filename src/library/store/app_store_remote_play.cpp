// Play asked for by the system's media controls before any book is loaded.

#include "library/store/app_store.h"

#include "playback/continuous_player.h"

#include <algorithm>

namespace lumavoce {

void AppStore::openRecentForRemotePlay()
{
    if (m_isImporting || m_activeDocument || m_player->plan() || m_documents.isEmpty())
        return;
    const auto recent = std::max_element(m_documents.cbegin(), m_documents.cend(),
                                         [](const DocumentRecord* left, const DocumentRecord* right) {
                                             return left->lastOpened() < right->lastOpened();
                                         });
    launchOpenDocument(*recent);
}

} // namespace lumavoce
