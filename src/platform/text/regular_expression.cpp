/*
 * Compiles ICU patterns and runs searches with them over UTF-16 text. A compiled pattern sits in a
 * shared constant block, while each search gets its own state holding the text, a view of it and
 * an ICU matcher. The convenience searches on the expression create a fresh matcher per call, so
 * they do not affect each other. A matcher must first find something; its flag then lets the match
 * and range accessors read positions from ICU. ICU failures during a search are reported as no
 * match.
 */
#include "platform/text/regular_expression.h"

#include "platform/text/icu_bridge_p.h"

#include <unicode/regex.h>
#include <unicode/utypes.h>

#include <algorithm>

namespace lumavoce {

// The pattern text and options are kept only to be handed back to callers; searching uses the ICU
// object alone.
struct RegularExpression::Compiled {
    QString pattern;
    RegularExpressionOptions options;
    std::unique_ptr<icu::RegexPattern> icuPattern;
};

// Lives on the heap behind a unique_ptr, so moving a RegularExpressionMatcher leaves the text,
// alias and ICU matcher at the same addresses and their links to each other intact.
struct RegularExpressionMatcher::State {
    // Declaration order matters: the alias views `text`, and the matcher reads the alias.
    std::shared_ptr<const RegularExpression::Compiled> compiled;
    // Must not be modified once the alias is made, since a change could reallocate the buffer
    // being viewed.
    QString text;
    icu::UnicodeString alias;
    std::unique_ptr<icu::RegexMatcher> matcher;
    // True only after a successful search, which also implies that the ICU matcher exists.
    bool matched = false;
};

namespace {

// Translated flag by flag because the values differ: caseInsensitive is 0x1, which in ICU is
// UREGEX_UNIX_LINES.
uint32_t icuFlags(RegularExpressionOptions options)
{
    uint32_t flags = 0;
    if (options & RegularExpressionOption::caseInsensitive)
        flags |= UREGEX_CASE_INSENSITIVE;
    if (options & RegularExpressionOption::allowCommentsAndWhitespace)
        flags |= UREGEX_COMMENTS;
    if (options & RegularExpressionOption::ignoreMetacharacters)
        flags |= UREGEX_LITERAL;
    if (options & RegularExpressionOption::dotMatchesLineSeparators)
        flags |= UREGEX_DOTALL;
    if (options & RegularExpressionOption::anchorsMatchLines)
        flags |= UREGEX_MULTILINE;
    if (options & RegularExpressionOption::useUnixLineSeparators)
        flags |= UREGEX_UNIX_LINES;
    if (options & RegularExpressionOption::useUnicodeWordBoundaries)
        flags |= UREGEX_UWORD;
    return flags;
}

// Expects a matcher whose last search succeeded. ICU's groupCount() leaves out group 0, so a
// pattern with 2 capture groups gives 3 entries, and there is at least one entry for any pattern.
std::vector<std::optional<TextRange>> groupsOf(const icu::RegexMatcher& matcher)
{
    std::vector<std::optional<TextRange>> groups;
    const int32_t count = matcher.groupCount();
    groups.reserve(size_t(count) + 1);
    for (int32_t group = 0; group <= count; ++group) {
        // A fresh status per group keeps one failure from making the later groups absent too.
        UErrorCode status = U_ZERO_ERROR;
        const int64_t start = matcher.start64(group, status);
        const int64_t end = matcher.end64(group, status);
        // ICU gives start -1 for a group that took no part. Otherwise its end is exclusive: start
        // 3 and end 7 become location 3, length 4.
        if (U_FAILURE(status) || start < 0)
            groups.push_back(std::nullopt);
        else
            groups.push_back(TextRange{qsizetype(start), qsizetype(end - start)});
    }
    return groups;
}

} // namespace

QString RegularExpressionError::message() const
{
    QString text = QStringLiteral("The regular expression could not be compiled (%1)").arg(name);
    // An offset of -1 leaves the position out, as for a pattern that is too big.
    if (offset >= 0)
        text += QStringLiteral(" at line %1, offset %2").arg(line).arg(offset);
    return text + u'.';
}

// The groups must include the whole match as entry 0, because group numbers index the vector
// directly.
RegularExpressionMatch::RegularExpressionMatch(QString subject, TextRange range,
                                               std::vector<std::optional<TextRange>> groups)
    : m_subject(std::move(subject))
    , m_range(range)
    , m_groups(std::move(groups))
{
}

std::optional<TextRange> RegularExpressionMatch::groupRange(int group) const
{
    // The count here includes group 0, so the last valid group is groupCount() - 1.
    if (group < 0 || group >= groupCount())
        return std::nullopt;
    return m_groups[size_t(group)];
}

QString RegularExpressionMatch::captured(int group) const
{
    const std::optional<TextRange> range = groupRange(group);
    return range ? m_subject.mid(range->location, range->length) : QString();
}

Result<RegularExpression, RegularExpressionError> makeRegularExpression(const QString& pattern,
                                                                        RegularExpressionOptions options)
{
    UParseError parseError{};
    UErrorCode status = U_ZERO_ERROR;
    // Checked before aliasing; the error is filled in by hand, in the shape ICU's own errors take
    // below.
    if (!icu_bridge::fitsIcu(pattern))
        return fail(RegularExpressionError{U_REGEX_PATTERN_TOO_BIG, QStringLiteral("U_REGEX_PATTERN_TOO_BIG"), 0, -1});
    // compile() copies what it needs from the pattern text, so an alias is enough here.
    std::unique_ptr<icu::RegexPattern> compiled(
        icu::RegexPattern::compile(icu_bridge::alias(pattern), icuFlags(options), parseError, status));
    if (U_FAILURE(status) || !compiled) {
        return fail(RegularExpressionError{int(status), QString::fromLatin1(u_errorName(status)), parseError.line,
                                           parseError.offset});
    }
    auto shared = std::make_shared<RegularExpression::Compiled>();
    shared->pattern = pattern;
    shared->options = options;
    shared->icuPattern = std::move(compiled);
    return RegularExpression(std::move(shared));
}

RegularExpression::RegularExpression(std::shared_ptr<const Compiled> compiled)
    : m_compiled(std::move(compiled))
{
}

QString RegularExpression::pattern() const
{
    return m_compiled->pattern;
}
RegularExpressionOptions RegularExpression::options() const
{
    return m_compiled->options;
}

// ICU tells the group count through a matcher, so each call creates one without any text. Gives 0
// when that fails; group 0 is not counted.
int RegularExpression::captureGroupCount() const
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(m_compiled->icuPattern->matcher(status));
    return U_SUCCESS(status) && matcher ? matcher->groupCount() : 0;
}

RegularExpressionMatcher RegularExpression::matcher(const QString& text) const
{
    auto state = std::make_unique<RegularExpressionMatcher::State>();
    // The ICU matcher refers to its pattern, so this share lets a search outlive the
    // RegularExpression it came from.
    state->compiled = m_compiled;
    state->text = icu_bridge::fitsIcu(text) ? text : QString();
    // Views the state's own string rather than the parameter, which may be gone before the search
    // ends.
    state->alias = icu_bridge::alias(state->text);
    UErrorCode status = U_ZERO_ERROR;
    // RegexPattern is immutable and may hand out matchers from any thread.
    state->matcher.reset(m_compiled->icuPattern->matcher(state->alias, status));
    // A null matcher marks a search that could not be set up; the search methods check for it and
    // report no match.
    if (U_FAILURE(status))
        state->matcher.reset();
    return RegularExpressionMatcher(std::move(state));
}

std::optional<RegularExpressionMatch> RegularExpression::firstMatch(const QString& text, qsizetype from) const
{
    RegularExpressionMatcher search = matcher(text);
    if (!search.findFrom(from))
        return std::nullopt;
    return search.match();
}

std::vector<RegularExpressionMatch> RegularExpression::allMatches(const QString& text) const
{
    std::vector<RegularExpressionMatch> matches;
    RegularExpressionMatcher search = matcher(text);
    // Matches carry their own subject and ranges, so they stay valid as the search moves on and
    // after it is destroyed.
    while (search.findNext())
        matches.push_back(search.match());
    return matches;
}

void RegularExpression::forEachMatch(const QString& text,
                                     const std::function<bool(const RegularExpressionMatch&)>& visit) const
{
    RegularExpressionMatcher search = matcher(text);
    while (search.findNext()) {
        if (!visit(search.match()))
            return;
    }
}

// A new matcher's region is the whole text, so matching the region means matching everything: "a"
// fails on "ab".
bool RegularExpression::matchesEntirely(const QString& text) const
{
    return matcher(text).matchesRegion();
}

bool RegularExpression::containsMatch(const QString& text) const
{
    return matcher(text).findNext();
}

std::optional<QString> RegularExpression::replacingAllMatches(const QString& text, const QString& replacement) const
{
    RegularExpressionMatcher search = matcher(text);
    // Goes to the ICU matcher directly, so the null check that the search methods make has to be
    // repeated here.
    if (!search.m_state->matcher)
        return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString replaced = search.m_state->matcher->replaceAll(icu_bridge::alias(replacement), status);
    if (U_FAILURE(status))
        return std::nullopt;
    return icu_bridge::toQString(replaced);
}

RegularExpressionMatcher::RegularExpressionMatcher(std::unique_ptr<State> state)
    : m_state(std::move(state))
{
}
// Defaulted here rather than in the header, where State is incomplete and unique_ptr could not
// delete it.
RegularExpressionMatcher::RegularExpressionMatcher(RegularExpressionMatcher&&) noexcept = default;
RegularExpressionMatcher& RegularExpressionMatcher::operator=(RegularExpressionMatcher&&) noexcept = default;
RegularExpressionMatcher::~RegularExpressionMatcher() = default;

void RegularExpressionMatcher::setRegion(qsizetype start, qsizetype end)
{
    if (!m_state->matcher)
        return;
    const qsizetype length = m_state->text.size();
    // Start is clamped first because it is the lower limit for end. In a text of 10 units, (-2,
    // 50) becomes [0, 10) and (8, 3) becomes the empty region [8, 8).
    start = std::clamp<qsizetype>(start, 0, length);
    end = std::clamp<qsizetype>(end, start, length);
    UErrorCode status = U_ZERO_ERROR;
    m_state->matcher->region(int64_t(start), int64_t(end), status);
    // ICU resets the matcher when its region is set, so positions of an earlier match can no
    // longer be read.
    m_state->matched = false;
}

void RegularExpressionMatcher::setTransparentBounds(bool transparent)
{
    if (m_state->matcher)
        m_state->matcher->useTransparentBounds(transparent);
}

void RegularExpressionMatcher::setAnchoringBounds(bool anchoring)
{
    if (m_state->matcher)
        m_state->matcher->useAnchoringBounds(anchoring);
}

bool RegularExpressionMatcher::findNext()
{
    if (!m_state->matcher)
        return false;
    UErrorCode status = U_ZERO_ERROR;
    m_state->matched = m_state->matcher->find(status) && U_SUCCESS(status);
    return m_state->matched;
}

// ICU's find with a start index resets the matcher first, which drops a region set earlier; set
// the region again before a later search that needs it.
bool RegularExpressionMatcher::findFrom(qsizetype from)
{
    // A start equal to the text's size is allowed, so an empty match at the end, such as that of
    // $, can be found.
    if (!m_state->matcher || from < 0 || from > m_state->text.size())
        return m_state->matched = false;
    UErrorCode status = U_ZERO_ERROR;
    m_state->matched = m_state->matcher->find(int64_t(from), status) && U_SUCCESS(status);
    return m_state->matched;
}

bool RegularExpressionMatcher::matchesRegion()
{
    if (!m_state->matcher)
        return false;
    UErrorCode status = U_ZERO_ERROR;
    m_state->matched = m_state->matcher->matches(status) && U_SUCCESS(status);
    return m_state->matched;
}

// Unlike matchesRegion(), the match has to begin at the region's start but may stop before its
// end: "a" succeeds on "ab".
bool RegularExpressionMatcher::lookingAt()
{
    if (!m_state->matcher)
        return false;
    UErrorCode status = U_ZERO_ERROR;
    m_state->matched = m_state->matcher->lookingAt(status) && U_SUCCESS(status);
    return m_state->matched;
}

// Copies the positions out of ICU, so the result does not change with later searches. Without a
// current match it is a default one with no groups, not even group 0.
RegularExpressionMatch RegularExpressionMatcher::match() const
{
    if (!m_state->matched)
        return {};
    std::vector<std::optional<TextRange>> groups = groupsOf(*m_state->matcher);
    // Taken before the vector is moved into the result.
    const TextRange whole = groups.front().value_or(TextRange{});
    return RegularExpressionMatch(m_state->text, whole, std::move(groups));
}

TextRange RegularExpressionMatcher::range() const
{
    return groupRange(0).value_or(TextRange{});
}

std::optional<TextRange> RegularExpressionMatcher::groupRange(int group) const
{
    // ICU's count leaves out group 0, so a group equal to it is still valid, unlike in
    // RegularExpressionMatch. The flag is tested first, as it guarantees a matcher to ask.
    if (!m_state->matched || group < 0 || group > m_state->matcher->groupCount())
        return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    const int64_t start = m_state->matcher->start64(group, status);
    const int64_t end = m_state->matcher->end64(group, status);
    if (U_FAILURE(status) || start < 0)
        return std::nullopt;
    return TextRange{qsizetype(start), qsizetype(end - start)};
}

} // namespace lumavoce
