#pragma once

// What the reading of the open book keeps between calls: the open task's token, the worker that
// proves managed copies and reads, builds and writes plans, the moment the position was last
// saved, whether the visible reader is dark, and the artwork key of the book on the now-playing
// display. The store opens books and saves positions through it.
//
// Threads: GUI thread only (the worker runs its jobs on its own thread).

#include "foundation/cancellation.h"
#include "foundation/serial_worker.h"

#include <QString>

#include <memory>
#include <optional>

namespace lumavoce {

class BookReading {
public:
    // Saves of the position from the player's reports are at least this far apart (seconds).
    static constexpr double positionSaveInterval = 2.0;

    // The monotonic moment (player clock seconds) of the last successful position save; none
    // before the first, so the first report after start-up saves.
    const std::optional<double>& lastSave() const { return m_lastSave; }
    // Whether a report at `now` saves: none saved yet, or the interval has passed.
    bool positionSaveDue(double now) const { return !m_lastSave || now - *m_lastSave >= positionSaveInterval; }
    void positionSaved(double now) { m_lastSave = now; }

    // The open task: started with its token, ended once (a newer open replaces the token).
    void openStarted(const CancellationToken& token) { m_openToken = token; }
    bool isOpening(const CancellationToken& token) const { return m_openToken == token; }
    // Forgets the token when it is still the open task's; true then.
    bool openEnded(const CancellationToken& token);
    // Made on first use.
    SerialWorker& worker();

    bool visibleReaderIsDark() const { return m_visibleReaderIsDark; }
    void setVisibleReaderIsDark(bool value) { m_visibleReaderIsDark = value; }

    const std::optional<QString>& artworkKey() const { return m_artworkKey; }
    void setArtworkKey(std::optional<QString> key) { m_artworkKey = std::move(key); }

private:
    std::optional<CancellationToken> m_openToken;
    std::unique_ptr<SerialWorker> m_worker;
    std::optional<double> m_lastSave;
    bool m_visibleReaderIsDark = true;
    std::optional<QString> m_artworkKey;
};

} // namespace lumavoce
