#include "views/reader/desktop_paragraph_click.h"

#include <cmath>

namespace lumavoce {

namespace {

bool isFinite(QPointF point)
{
    return std::isfinite(point.x()) && std::isfinite(point.y());
}

double distance(QPointF a, QPointF b)
{
    return std::hypot(b.x() - a.x(), b.y() - a.y());
}

} // namespace

DesktopParagraphClickIntent DesktopParagraphClickIntent::begin(QPointF origin, double beganAt, bool rejected)
{
    DesktopParagraphClickIntent intent;
    intent.origin = origin;
    intent.beganAt = beganAt;
    intent.previous = origin;
    intent.rejected = rejected || !isFinite(origin) || !std::isfinite(beganAt);
    return intent;
}

void DesktopParagraphClickIntent::track(QPointF point, double time)
{
    if (rejected)
        return;
    if (!isFinite(point)) {
        rejected = true;
        return;
    }
    const double elapsed = time - beganAt;
    if (!(elapsed >= 0 && elapsed <= maximumSeconds)) {
        rejected = true;
        return;
    }
    travel += distance(previous, point);
    previous = point;
    const double away = distance(origin, point);
    if (!(away <= maximumDistance) || !(travel <= maximumTravel))
        rejected = true;
}

DesktopParagraphMouseSequence DesktopParagraphMouseSequence::press(const DesktopParagraphPress& press,
                                                                   ReaderParagraphPlaybackGate* gate)
{
    constexpr Qt::KeyboardModifiers counted =
        Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
    DesktopParagraphMouseSequence sequence;
    if (gate) {
        gate->beginClick(press.time);
        // The gate's own answer uses 0 for "no ticket", which a wrapped counter can also hold, so
        // the quiet-time test is made here.
        const std::optional<double> lastScroll = gate->lastScrollAt();
        const bool quiet = std::isfinite(press.time)
            && (!lastScroll
                || (std::isfinite(*lastScroll)
                    && press.time - *lastScroll >= ReaderParagraphPlaybackGate::quietSeconds));
        if (quiet)
            sequence.ticket = gate->generation();
    }
    const bool rejected = press.clickCount != 1 || (press.modifiers & counted) || press.hasSelection || press.offText;
    sequence.intent = DesktopParagraphClickIntent::begin(press.point, press.time, rejected);
    return sequence;
}

std::optional<quint64> DesktopParagraphMouseSequence::release(QPointF point, double time)
{
    intent.track(point, time);
    std::optional<quint64> taken;
    if (!intent.rejected)
        taken = ticket;
    ticket.reset();
    return taken;
}

} // namespace lumavoce
