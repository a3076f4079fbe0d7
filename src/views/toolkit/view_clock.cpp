#include "views/toolkit/view_clock.h"

#include "reader/text/reader_paragraph_playback_gate.h"

#include <QGuiApplication>
#include <QStyleHints>

namespace lumavoce {

namespace {

class SystemViewClock final : public ViewClock {
public:
    double now() const override { return readerUptimeSeconds(); }
};

} // namespace

ViewClock& ViewClock::system()
{
    static SystemViewClock clock; // stateless: reads the monotonic clock
    return clock;
}

double doubleClickIntervalSeconds()
{
    return QGuiApplication::styleHints()->mouseDoubleClickInterval() / 1000.0;
}

} // namespace lumavoce
