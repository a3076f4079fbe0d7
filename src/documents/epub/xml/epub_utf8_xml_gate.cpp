#include "documents/epub/xml/epub_utf8_xml_gate.h"

#include "documents/epub/xml/epub_xml_patterns.h"

#include <QByteArrayView>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

namespace lumavoce {

namespace {

using Answer = EPUBUTF8GateAnswer;

Answer refused()
{
    return {Answer::Kind::refused, {}};
}

Answer undecided()
{
    return {Answer::Kind::undecided, {}};
}

Answer accepted(QByteArray document)
{
    return {Answer::Kind::accepted, std::move(document)};
}

uchar byteAt(QByteArrayView text, qsizetype at)
{
    return static_cast<uchar>(text[at]);
}

// [A-Za-z0-9_]: the ASCII part of the patterns' word characters.
bool isASCIIWordByte(uchar byte)
{
    return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') || byte == '_';
}

uchar asciiLower(uchar byte)
{
    return byte >= 'A' && byte <= 'Z' ? uchar(byte + ('a' - 'A')) : byte;
}

enum class Found { yes, no, undecided };

// Whether `keyword` (lower case) follows at `at`, matched without regard to case and followed
// by a word boundary, as the patterns match it. A non-ASCII byte where it would matter leaves
// the question to the patterns.
Found keywordAt(QByteArrayView text, qsizetype at, std::string_view keyword)
{
    for (const char wanted : keyword) {
        if (at >= text.size())
            return Found::no;
        const uchar byte = byteAt(text, at++);
        if (byte >= 0x80)
            return Found::undecided;
        if (asciiLower(byte) != uchar(wanted))
            return Found::no;
    }
    if (at >= text.size())
        return Found::yes;
    const uchar next = byteAt(text, at);
    if (next >= 0x80)
        return Found::undecided;
    return isASCIIWordByte(next) ? Found::no : Found::yes;
}

enum class Declaration { none, entity, doctype, undecided };

// What the "<!" at `at` starts, as the entity and document type patterns see it.
Declaration declarationAt(QByteArrayView text, qsizetype at)
{
    at += 2;
    for (; at < text.size(); ++at) {
        const uchar byte = byteAt(text, at);
        if (byte == ' ' || byte == '\t' || byte == '\n' || byte == '\r' || byte == '\f')
            continue;
        // Characters that some definitions of white space count and others do not.
        if (byte >= 0x80 || byte == 0x0B || (byte >= 0x1C && byte <= 0x1F))
            return Declaration::undecided;
        break;
    }
    const Found entity = keywordAt(text, at, "entity");
    const Found doctype = keywordAt(text, at, "doctype");
    if (entity == Found::yes)
        return Declaration::entity;
    if (doctype == Found::yes)
        return Declaration::doctype;
    if (entity == Found::undecided || doctype == Found::undecided)
        return Declaration::undecided;
    return Declaration::none;
}

// Positions of `first` directly followed by `second`, found by searching for `second` (the
// rarer byte in markup and prose).
template<class Visit>
bool forEachPair(QByteArrayView text, char first, char second, Visit visit)
{
    const char* begin = text.data();
    const char* end = begin + text.size();
    for (const char* hit = begin; hit < end;) {
        hit = static_cast<const char*>(std::memchr(hit, second, size_t(end - hit)));
        if (!hit)
            break;
        if (hit > begin && hit[-1] == first && !visit(qsizetype(hit - begin - 1)))
            return false;
        ++hit;
    }
    return true;
}

qsizetype indexOfByte(QByteArrayView text, char byte, qsizetype from)
{
    if (from >= text.size())
        return -1;
    const void* hit = std::memchr(text.data() + from, byte, size_t(text.size() - from));
    return hit ? qsizetype(static_cast<const char*>(hit) - text.data()) : -1;
}

// The encoding declaration within the first window of the text agrees with UTF-8 (or there is
// none there).
bool declaredEncodingAgrees(QByteArrayView text)
{
    // The bytes that hold the window's UTF-16 units (the text is valid UTF-8).
    qsizetype units = 0;
    qsizetype end = 0;
    while (end < text.size() && units < epub_xml::encodingDeclarationWindow) {
        const uchar lead = byteAt(text, end);
        const qsizetype length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        units += length == 4 ? 2 : 1;
        end = std::min(text.size(), end + length);
    }
    const QByteArrayView head = text.first(end);
    if (!head.contains("<?"))
        return true;
    const QString window = QString::fromUtf8(head).left(epub_xml::encodingDeclarationWindow);
    const auto declaration = epub_xml::encodingDeclaration().firstMatch(window);
    return !declaration || epub_xml::isAllowedEncodingName(EPUBXMLEncoding::utf8, declaration->captured(1).toUpper());
}

// The bytes of the match of the allowed declaration at `at`, or nothing. Such a declaration
// holds no '>' before its last character, so it can only end at the first '>' after `at`.
std::optional<qsizetype> allowedDoctypeLength(QByteArrayView text, qsizetype at)
{
    const qsizetype close = indexOfByte(text, '>', at);
    if (close < 0)
        return std::nullopt;
    const QString window = QString::fromUtf8(text.sliced(at, close + 1 - at));
    const auto match = epub_xml::allowedDoctypeDeclaration().firstMatch(window);
    if (!match || match->range().location != 0)
        return std::nullopt;
    return QStringView(window).first(match->range().length).toUtf8().size();
}

// Whether removing [at, at + length) may join what precedes and what follows into a new
// document type declaration: only when the last '<' before it begins "<!" or ends right
// there.
bool mayJoinIntoDeclaration(QByteArrayView text, qsizetype at, qsizetype length)
{
    const char* begin = text.data();
    const void* found = at > 0 ? memrchr(begin, '<', size_t(at)) : nullptr;
    if (!found)
        return false;
    const qsizetype open = qsizetype(static_cast<const char*>(found) - begin);
    if (open + 1 < at)
        return text[open + 1] == '!';
    const qsizetype after = at + length;
    return after < text.size() && text[after] == '!';
}

// Rewrites every encoding declaration in the text to name UTF-8. A rewrite starts at "<?xml"
// and cannot run past the first '?' after it except inside its quoted name, so each is
// rewritten within that reach; reaches that overlap are left undecided.
std::optional<Answer> withRewrittenEncoding(const QByteArray& text)
{
    struct Reach {
        qsizetype begin;
        qsizetype end;
    };
    std::vector<Reach> reaches;
    bool decided = forEachPair(text, '<', '?', [&](qsizetype at) {
        const Found xml = keywordAt(text, at + 2, "xml");
        if (xml == Found::undecided)
            return false;
        if (xml == Found::no)
            return true;
        const qsizetype question = indexOfByte(text, '?', at + 5);
        qsizetype end = question < 0 ? text.size() : question + 1;
        if (question >= 0) {
            for (const char quote : {'"', '\''}) {
                const qsizetype closing = indexOfByte(text, quote, question);
                if (closing >= 0)
                    end = std::max(end, closing + 1);
            }
        }
        if (!reaches.empty() && reaches.back().end > at)
            return false;
        reaches.push_back({at, end});
        return true;
    });
    if (!decided)
        return std::nullopt;
    if (reaches.empty())
        return accepted(text);
    QByteArray rewritten;
    rewritten.reserve(text.size() + 16);
    qsizetype copied = 0;
    for (const Reach& reach : reaches) {
        rewritten.append(text.constData() + copied, reach.begin - copied);
        const QString piece = QString::fromUtf8(QByteArrayView(text).sliced(reach.begin, reach.end - reach.begin));
        const std::optional<QString> replaced =
            epub_xml::encodingToRewrite().replacingAllMatches(piece, epub_xml::rewrittenEncoding());
        if (!replaced || !QStringView(*replaced).isValidUtf16())
            return refused();
        rewritten.append(replaced->toUtf8());
        copied = reach.end;
    }
    rewritten.append(text.constData() + copied, text.size() - copied);
    return accepted(std::move(rewritten));
}

} // namespace

EPUBUTF8GateAnswer utf8GateAnswer(const QByteArray& data)
{
    if (data.isEmpty() || !QByteArrayView(data).isValidUtf8())
        return refused();
    // The decoded text leaves out a byte-order mark; so do the patterns and a rewritten document.
    const qsizetype markLength = data.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    const QByteArrayView text = QByteArrayView(data).sliced(markLength);
    if (!declaredEncodingAgrees(text))
        return refused();

    bool entity = false;
    std::vector<qsizetype> doctypes;
    const bool decided = forEachPair(text, '<', '!', [&](qsizetype at) {
        switch (declarationAt(text, at)) {
        case Declaration::none:
            return true;
        case Declaration::entity:
            entity = true;
            return false;
        case Declaration::doctype:
            doctypes.push_back(at);
            return true;
        case Declaration::undecided:
            return false;
        }
        return false;
    });
    if (entity)
        return refused();
    if (!decided || doctypes.size() > 1)
        return undecided();
    if (doctypes.empty())
        return accepted(data);

    const qsizetype at = doctypes.front();
    const std::optional<qsizetype> length = allowedDoctypeLength(text, at);
    if (!length)
        return refused();
    if (mayJoinIntoDeclaration(text, at, *length))
        return undecided();
    QByteArray remaining;
    remaining.reserve(text.size() - *length);
    remaining.append(text.first(at));
    remaining.append(text.sliced(at + *length));
    std::optional<Answer> rewritten = withRewrittenEncoding(remaining);
    return rewritten ? std::move(*rewritten) : undecided();
}

} // namespace lumavoce
