#pragma once

// The error of reading-plan building and validation.

#include <QString>

namespace lumavoce {

struct ReadingPlanningError {
    enum class Kind {
        invalidSourceMapping, // with a reason: a kebab-case code or a segment or skip id
        noReadableSegments,
        unsupportedCachedVersion,
        speechSegmentTooLong,
    };

    Kind kind = Kind::invalidSourceMapping;
    // Only for invalidSourceMapping; empty otherwise.
    QString reason;

    static ReadingPlanningError invalidSourceMapping(const QString& reason)
    {
        return {Kind::invalidSourceMapping, reason};
    }
    static ReadingPlanningError noReadableSegments() { return {Kind::noReadableSegments, {}}; }
    static ReadingPlanningError unsupportedCachedVersion() { return {Kind::unsupportedCachedVersion, {}}; }
    static ReadingPlanningError speechSegmentTooLong() { return {Kind::speechSegmentTooLong, {}}; }

    QString message() const;
    bool operator==(const ReadingPlanningError&) const = default;
};

} // namespace lumavoce
