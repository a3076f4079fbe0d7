#pragma once

// Regular expressions in ICU syntax, run directly over a QString's UTF-16 buffer so that every
// offset is a QString index. QRegularExpression (PCRE2) is not used for these patterns: it
// differs in \uXXXX escapes, Unicode \s \b \w and what (?m) treats as a line end.
//
// A RegularExpression is an immutable compiled pattern: copies share it and it may be used from
// any number of threads at once. A RegularExpressionMatcher is one search over one text, owned
// by one thread at a time.

#include "foundation/result.h"
#include "platform/text/text_range.h"

#include <QFlags>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace lumavoce {

enum class RegularExpressionOption {
    caseInsensitive = 0x1,
    allowCommentsAndWhitespace = 0x2,
    ignoreMetacharacters = 0x4, // the pattern is a literal text
    dotMatchesLineSeparators = 0x8,
    anchorsMatchLines = 0x10,
    useUnixLineSeparators = 0x20,
    useUnicodeWordBoundaries = 0x40,
};
Q_DECLARE_FLAGS(RegularExpressionOptions, RegularExpressionOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(RegularExpressionOptions)

// A pattern that did not compile, as ICU reported it.
struct RegularExpressionError {
    int code = 0;    // ICU's UErrorCode value
    QString name;    // ICU's name for it, such as "U_REGEX_MISSING_CLOSE_BRACKET"
    int line = 0;    // where in the pattern ICU stopped (1-based line, 0 when unknown)
    int offset = -1; // UTF-16 offset within that line, -1 when unknown

    QString message() const;
    bool operator==(const RegularExpressionError&) const = default;
};

// One match: the whole range and one optional range per capture group (absent when the group
// took no part in the match). Holds a shared copy of the subject text.
class RegularExpressionMatch {
public:
    RegularExpressionMatch() = default;
    RegularExpressionMatch(QString subject, TextRange range, std::vector<std::optional<TextRange>> groups);

    TextRange range() const { return m_range; }
    QString text() const { return m_subject.mid(m_range.location, m_range.length); }
    // Group 0 is the whole match; groups 1... are the pattern's capture groups.
    int groupCount() const { return int(m_groups.size()); }
    std::optional<TextRange> groupRange(int group) const;
    // The group's text, or an empty text when it did not take part.
    QString captured(int group) const;

private:
    QString m_subject;
    TextRange m_range;
    std::vector<std::optional<TextRange>> m_groups;
};

class RegularExpression;
class RegularExpressionMatcher;

// Compiles an ICU-syntax pattern; a pattern that does not compile gives ICU's error.
Result<RegularExpression, RegularExpressionError> makeRegularExpression(const QString& pattern,
                                                                        RegularExpressionOptions options = {});

class RegularExpression {
public:
    QString pattern() const;
    RegularExpressionOptions options() const;
    int captureGroupCount() const;

    // The first match starting at or after `from` (searching the whole text, so look-behind
    // sees what precedes `from`).
    std::optional<RegularExpressionMatch> firstMatch(const QString& text, qsizetype from = 0) const;
    // Every non-overlapping match in text order (an empty match advances by one code point).
    std::vector<RegularExpressionMatch> allMatches(const QString& text) const;
    // Calls `visit` for each match in order until it returns false.
    void forEachMatch(const QString& text, const std::function<bool(const RegularExpressionMatch&)>& visit) const;
    // True when the pattern matches the whole text.
    bool matchesEntirely(const QString& text) const;
    // True when the pattern matches somewhere in the text.
    bool containsMatch(const QString& text) const;
    // Replaces every match with `replacement`, in which $n and ${name} insert groups and a
    // backslash quotes the next character (ICU replacement syntax). Absent when the
    // replacement text is malformed.
    std::optional<QString> replacingAllMatches(const QString& text, const QString& replacement) const;

    // A reusable search over one text (for loops over large texts).
    RegularExpressionMatcher matcher(const QString& text) const;

    struct Compiled;

private:
    friend Result<RegularExpression, RegularExpressionError> makeRegularExpression(const QString&,
                                                                                   RegularExpressionOptions);
    explicit RegularExpression(std::shared_ptr<const Compiled> compiled);
    std::shared_ptr<const Compiled> m_compiled;
};

class RegularExpressionMatcher {
public:
    RegularExpressionMatcher(RegularExpressionMatcher&&) noexcept;
    RegularExpressionMatcher& operator=(RegularExpressionMatcher&&) noexcept;
    ~RegularExpressionMatcher();

    // Limits matching to [start, end). With transparent bounds, look-around is sure to see past
    // the region (ICU 72 lets look-behind see before it even with opaque bounds, so do not rely
    // on opaque bounds to hide text); with anchoring bounds (the default), ^ and $ match at the
    // region's edges.
    void setRegion(qsizetype start, qsizetype end);
    void setTransparentBounds(bool transparent);
    void setAnchoringBounds(bool anchoring);

    // Next match after the previous one (the first call starts at the region's start).
    bool findNext();
    // Resets and finds the first match starting at or after `from`.
    bool findFrom(qsizetype from);
    // Whole region / prefix of the region.
    bool matchesRegion();
    bool lookingAt();

    // The current match; only valid after a successful find/matches/lookingAt.
    RegularExpressionMatch match() const;
    TextRange range() const;
    std::optional<TextRange> groupRange(int group) const;

private:
    friend class RegularExpression;
    struct State;
    explicit RegularExpressionMatcher(std::unique_ptr<State> state);
    std::unique_ptr<State> m_state;
};

} // namespace lumavoce
