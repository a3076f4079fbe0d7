#include "views/playback/transport_chrome_model.h"

namespace lumavoce {

bool TransportChromeModel::isChromeVisible(const TransportChromeInputs& inputs) const
{
    const bool pinned = !inputs.showsReader || inputs.state != PlaybackState::playing || inputs.isSeeking
        || inputs.voiceOverEnabled || inputs.hasErrorMessage || inputs.hasFallbackNotice || inputs.textSelection;
    return pinned || !m_chrome.mayHide(m_chromeNow);
}

void TransportChromeModel::noteInteraction(const QDateTime& now, PlaybackState state)
{
    m_chromeNow = now;
    m_chrome.noteActivity(now, state == PlaybackState::playing);
}

bool TransportChromeModel::chromeTick(const QDateTime& t)
{
    if (!m_chrome.hideAfter || m_chromeNow >= *m_chrome.hideAfter || t < *m_chrome.hideAfter)
        return false;
    m_chromeNow = t;
    return true;
}

} // namespace lumavoce
