/*
 * Classifies elements by comparing their names, attributes and type tokens with small fixed
 * tables. The functions keep no state: what depends on the place in the document, such as list
 * depth, active block role, inherited vocabulary and prefix bindings, is passed in. Loose tokens,
 * from a type attribute under any prefix or none, feed the role, skip and body-matter tests;
 * tokens from an OPS-bound attribute are meant for the chapter tests. An epub:prefix value goes
 * through a hand-written scan into a map, which hasStructureTerm then consults to resolve prefixed
 * tokens.
 */
#include "documents/epub/xhtml/xhtml_vocabulary.h"

#include "platform/text/normalization.h"
#include "platform/text/unicode_properties.h"
#include "platform/text/whitespace.h"

#include <array>

namespace lumavoce::xhtml {

namespace {

template<size_t N>
bool isMember(const std::array<QStringView, N>& table, QStringView name)
{
    // The match is exact, case included, so free text such as an alt text or a media value is
    // lower-cased by the caller first.
    for (QStringView member : table) {
        if (member == name)
            return true;
    }
    return false;
}

constexpr std::array<QStringView, 4> ignoredElements{u"script", u"style", u"noscript", u"template"};
// Ruby annotations: the readings printed over a base text (and the parentheses shown where ruby
// is not supported). The base text alone is read; its reading read inline would say it twice.
constexpr std::array<QStringView, 3> rubyAnnotationElements{u"rt", u"rp", u"rtc"};
// Six names (dd, dt, figcaption, pre, td, th) are text blocks too. blockRole tests for text blocks
// first, so there the container rule applies only to the others.
constexpr std::array<QStringView, 22> containerElements{
    u"address", u"article",    u"aside",  u"caption", u"dd",    u"div", u"dl",      u"dt",
    u"figure",  u"figcaption", u"footer", u"header",  u"main",  u"pre", u"section", u"table",
    u"tbody",   u"td",         u"tfoot",  u"th",      u"thead", u"tr"};
// The text block names below plus li and h1 to h6. A name added to the text blocks has to be added
// here as well for the two tables to keep agreeing.
constexpr std::array<QStringView, 15> blockOpeningElements{u"p",          u"blockquote", u"pre", u"dt", u"dd",
                                                           u"figcaption", u"li",         u"td",  u"th", u"h1",
                                                           u"h2",         u"h3",         u"h4",  u"h5", u"h6"};
constexpr std::array<QStringView, 8> textBlockElements{u"p",  u"blockquote", u"pre", u"dt",
                                                       u"dd", u"figcaption", u"td",  u"th"};
constexpr std::array<QStringView, 2> chapterContainerElements{u"section", u"article"};
constexpr std::array<QStringView, 3> titleTypes{u"title", u"fulltitle", u"halftitle"};
constexpr std::array<QStringView, 2> noteReferenceRoles{u"doc-noteref", u"doc-backlink"};
constexpr std::array<QStringView, 2> noteReferenceTypes{u"noteref", u"backlink"};
constexpr std::array<QStringView, 8> genericImageLabels{u"illustration", u"[illustration]", u"image", u"[image]",
                                                        u"picture",      u"[picture]",      u"photo", u"[photo]"};
constexpr std::array<QStringView, 3> stylesheetMedia{u"", u"all", u"screen"};

// Compared token by token: an element has few tokens, most none, and a look-up by a member
// would make a string of it first.
template<size_t N>
bool sharesMember(const TypeTokens& tokens, const std::array<QStringView, N>& table)
{
    // A single shared token is enough; the other tokens of the element do not matter.
    for (const QString& token : tokens) {
        if (isMember(table, token))
            return true;
    }
    return false;
}

// "prefix:rest" with both parts non-empty, cut at the first colon.
std::optional<std::pair<QStringView, QStringView>> prefixedParts(QStringView text)
{
    const qsizetype colon = text.indexOf(u':');
    // "epub:type" gives "epub" and "type", and "a:b:c" gives "a" and "b:c". No colon (-1), a
    // leading colon (0) and a trailing one all give nothing.
    if (colon <= 0 || colon == text.size() - 1)
        return std::nullopt;
    // Both parts are views into the caller's text, so that text has to outlive them.
    return std::pair{text.first(colon), text.sliced(colon + 1)};
}

bool isBoundToOPS(QStringView prefix, const NamespaceURIsByPrefix& namespaceURIsByPrefix)
{
    const auto found = namespaceURIsByPrefix.constFind(prefix.toString());
    // The last name on the stack is the one in force, so a prefix rebound further in to another
    // namespace does not count. An empty stack means unbound, and last() may not be called on it.
    return found != namespaceURIsByPrefix.constEnd() && !found->isEmpty() && found->last() == opsNamespace;
}

// The attribute whose qualified name is exactly `key`.
std::optional<QString> exactAttributeValue(const XMLAttributes& attributes, QStringView key)
{
    for (const XMLAttribute& attribute : attributes) {
        // Unlike attributeValue, this neither ignores case nor falls back to a prefixed name:
        // "xlink:href" does not answer for "href".
        if (attribute.name == key)
            return attribute.value;
    }
    return std::nullopt;
}

// The class [A-Za-z0-9._-] of the pattern below. It is ASCII only, so an accented letter ends a
// run.
bool isPrefixNameCharacter(QChar character)
{
    const char16_t unit = character.unicode();
    return (unit >= 'a' && unit <= 'z') || (unit >= 'A' && unit <= 'Z') || (unit >= '0' && unit <= '9') || unit == '.'
        || unit == '_' || unit == '-';
}

bool isASCIILetter(QChar character)
{
    const char16_t unit = character.unicode();
    return (unit >= 'a' && unit <= 'z') || (unit >= 'A' && unit <= 'Z');
}

// White space as the pattern class \s sees it: the White_Space property. Every such scalar lies
// in the Basic Multilingual Plane, so a UTF-16 unit test is exact.
bool isPatternSpace(QChar character)
{
    return !character.isSurrogate() && hasWhiteSpaceProperty(character.unicode());
}

// Offsets into the scanned value: start is the first letter of the prefix, end lies just past the
// name. vocabularyPrefixes uses them to look at the gap between two neighbours.
struct PrefixDeclaration {
    qsizetype start;
    qsizetype end;
    QString prefix;
    QString name;
};

// Every non-overlapping, left-to-right match of ([A-Za-z][A-Za-z0-9._-]*):\s+(\S+), found in
// one pass. The name part can only end where its run of name characters ends, so each run is
// looked at once: it matches from its first letter when a colon, white space and then a
// non-space follow it.
QList<PrefixDeclaration> prefixDeclarations(const QString& text)
{
    QList<PrefixDeclaration> found;
    const qsizetype size = text.size();
    qsizetype position = 0;
    while (position < size) {
        if (!isPrefixNameCharacter(text[position])) {
            ++position;
            continue;
        }
        qsizetype runEnd = position;
        qsizetype firstLetter = -1;
        while (runEnd < size && isPrefixNameCharacter(text[runEnd])) {
            // Digits, dots and dashes may stand in a run but not begin a prefix: "1ab: x" declares
            // "ab".
            if (firstLetter < 0 && isASCIILetter(text[runEnd]))
                firstLetter = runEnd;
            ++runEnd;
        }
        // Moved on before the checks, so a run that fails them is not read again; this keeps the
        // scan linear.
        position = runEnd;
        // The size test stands before both look-ups, which read the character after the run and
        // the one after that.
        if (firstLetter < 0 || runEnd + 1 >= size || text[runEnd] != u':' || !isPatternSpace(text[runEnd + 1]))
            continue;
        qsizetype nameStart = runEnd + 1;
        while (nameStart < size && isPatternSpace(text[nameStart]))
            ++nameStart;
        // Only white space follows the colon, so the rest of the value cannot hold a declaration.
        if (nameStart == size) {
            position = size;
            continue;
        }
        qsizetype nameEnd = nameStart;
        // The name runs to the next white space and may hold colons itself: "a: b: c" is one
        // declaration, binding "a" to "b:".
        while (nameEnd < size && !isPatternSpace(text[nameEnd]))
            ++nameEnd;
        // "a: x, b: y" gives {0, 5, "a", "x,"} and {6, 10, "b", "y"}; the comma is still part of
        // the first name.
        found.append({firstLetter, nameEnd, text.sliced(firstLetter, runEnd - firstLetter),
                      text.sliced(nameStart, nameEnd - nameStart)});
        position = nameEnd;
    }
    return found;
}

} // namespace

// Goes by name alone and leaves out the ruby names, which isIgnoredElement adds.
bool isIgnoredElementName(const QString& name)
{
    return isMember(ignoredElements, name);
}

bool isContainerElement(const QString& name)
{
    return isMember(containerElements, name);
}

bool isBlockOpeningElement(const QString& name)
{
    return isMember(blockOpeningElements, name);
}

bool isTextBlockElement(const QString& name)
{
    return isMember(textBlockElements, name);
}

bool isXHTMLNamespace(const std::optional<QString>& namespaceURI)
{
    return !namespaceURI || namespaceURI->isEmpty() || *namespaceURI == xhtmlNamespace;
}

std::optional<QString> opsAttributeValue(const XMLAttributes& attributes, const QString& localName,
                                         const NamespaceURIsByPrefix& namespaceURIsByPrefix)
{
    for (const XMLAttribute& attribute : attributes) {
        const auto parts = prefixedParts(attribute.name);
        // The local name is compared first because the prefix look-up makes a string. The prefix
        // itself may be spelled in any way, as only its binding counts.
        if (parts && parts->second == localName && isBoundToOPS(parts->first, namespaceURIsByPrefix))
            return attribute.value;
    }
    return std::nullopt;
}

VocabularyMap vocabularyPrefixes(const QString& prefixValue, const VocabularyMap& inherited)
{
    // Works on a copy, so the caller's map keeps the bindings of the outer element.
    VocabularyMap vocabulary = inherited;
    const QList<PrefixDeclaration> declarations = prefixDeclarations(prefixValue);
    for (qsizetype index = 0; index < declarations.size(); ++index) {
        const PrefixDeclaration& declaration = declarations[index];
        QString name = declaration.name;
        // "a: x, b: y": a comma that only separates two declarations is not part of the name.
        if (name.endsWith(u',') && index + 1 < declarations.size()) {
            const qsizetype gapStart = declaration.end;
            const qsizetype gapLength = declarations[index + 1].start - gapStart;
            // In "a: x, b: y" the gap is the one space at 5, so "x," becomes "x". In "a: x, 1b: y"
            // the gap is " 1", which is not blank, and the comma stays, as it does on the last
            // declaration.
            if (gapLength > 0 && isBlankText(prefixValue.sliced(gapStart, gapLength)))
                name.chop(1);
        }
        // A later declaration replaces an earlier or inherited one of the same prefix.
        vocabulary.insert(declaration.prefix, name);
    }
    return vocabulary;
}

bool hasStructureTerm(const QString& term, const TypeTokens& tokens, const VocabularyMap& vocabulary)
{
    for (const QString& token : tokens) {
        const auto parts = prefixedParts(token);
        // A token that fails does not end the search, since a later one may carry the same term
        // under another prefix.
        if (!parts || parts->second != term)
            continue;
        const auto bound = vocabulary.constFind(parts->first.toString());
        if (bound != vocabulary.constEnd() && *bound == structureVocabulary)
            return true;
    }
    return false;
}

TypeTokens looseTypeTokens(const XMLAttributes& attributes)
{
    // attributeValue prefers the plain attribute, so on an element with both "type" and
    // "epub:type" only the tokens of "type" are returned.
    return TypeTokens::of(attributeValue(attributes, QStringLiteral("type")));
}

TypeTokens epubTypeTokens(const XMLAttributes& attributes, const NamespaceURIsByPrefix& namespaceURIsByPrefix)
{
    return TypeTokens::of(opsAttributeValue(attributes, QStringLiteral("type"), namespaceURIsByPrefix));
}

std::optional<EPUBTextBlockRole> blockRole(const QString& name, const TypeTokens& looseTypeTokens, int listDepth,
                                           const std::optional<EPUBTextBlockRole>& activeBlockRole)
{
    // Type tokens outrank the element name: an h1 typed "subtitle" is a subtitle, not a heading.
    // Subtitle is tested before title, so an element typed as both is a subtitle.
    if (looseTypeTokens.contains(QStringLiteral("subtitle")))
        return EPUBTextBlockRole::subtitle();
    if (sharesMember(looseTypeTokens, titleTypes))
        return EPUBTextBlockRole::title();
    // The size test guards the indexing, and the digit range keeps out "hr". "h2" gives level '2'
    // - '0' = 2.
    if (name.size() == 2 && name[0] == u'h' && name[1] >= u'1' && name[1] <= u'6')
        return EPUBTextBlockRole::heading(name[1].unicode() - '0');
    // An li met at list depth 0 still gets depth 1.
    if (name == u"li")
        return EPUBTextBlockRole::listItem(std::max(listDepth, 1));
    // A paragraph inside a list item stays part of the item, at its depth. This has to come before
    // the text block test, which would make it a plain paragraph.
    if (name == u"p" && activeBlockRole && activeBlockRole->kind() == EPUBTextBlockRole::Kind::listItem)
        return EPUBTextBlockRole::listItem(activeBlockRole->depth());
    if (isTextBlockElement(name))
        return EPUBTextBlockRole::paragraph();
    // A container has no role of its own and passes on the enclosing one, so a div inside a list
    // item still yields list item text.
    if (isContainerElement(name) && activeBlockRole)
        return activeBlockRole;
    return std::nullopt;
}

bool isNarrationOmissionLink(const QString& name, const std::optional<QString>& namespaceURI,
                             const XMLAttributes& attributes, const NamespaceURIsByPrefix& namespaceURIsByPrefix)
{
    if (name != u"a" || !isXHTMLNamespace(namespaceURI))
        return false;
    const std::optional<QString> href = exactAttributeValue(attributes, u"href");
    if (!href || isBlankText(*href))
        return false;
    if (sharesMember(TypeTokens::of(exactAttributeValue(attributes, u"role")), noteReferenceRoles))
        return true;
    // Looks at each OPS-bound type attribute, whereas opsAttributeValue stops at the first. Two
    // prefixes may be bound to the same namespace.
    for (const XMLAttribute& attribute : attributes) {
        const auto parts = prefixedParts(attribute.name);
        if (parts && parts->second == u"type" && isBoundToOPS(parts->first, namespaceURIsByPrefix)
            && sharesMember(TypeTokens::of(attribute.value), noteReferenceTypes))
            return true;
    }
    return false;
}

bool isIgnoredElement(const QString& name, const XMLAttributes& attributes, const TypeTokens& looseTypeTokens)
{
    if (isIgnoredElementName(name) || isMember(rubyAnnotationElements, name))
        return true;
    // Presence alone counts, whatever the value. "aria-hidden" is not caught here, because a
    // prefixed match needs a colon before the name.
    if (attributeValue(attributes, QStringLiteral("hidden")))
        return true;
    const std::optional<QString> ariaHidden = attributeValue(attributes, QStringLiteral("aria-hidden"));
    // Here the value decides: "TRUE" hides the element, "false" does not.
    if (ariaHidden && ariaHidden->toLower() == u"true")
        return true;
    // A nav of another type, a page list for one, is not skipped by this rule.
    return name == u"nav"
        && (looseTypeTokens.contains(QStringLiteral("toc")) || looseTypeTokens.contains(QStringLiteral("landmarks")));
}

bool startsBodyMatter(const QString& name, const TypeTokens& looseTypeTokens, bool bodyIsOpen)
{
    if (!looseTypeTokens.contains(QStringLiteral("bodymatter")))
        return false;
    // A section counts only once the body is open; other elements do not start the body matter
    // even with the token.
    return name == u"body" || (name == u"section" && bodyIsOpen);
}

bool isChapterContainer(const QString& name, const std::optional<QString>& namespaceURI,
                        const XMLAttributes& attributes, const TypeTokens& epubTypeTokens)
{
    if (!isXHTMLNamespace(namespaceURI) || !isMember(chapterContainerElements, name))
        return false;
    return epubTypeTokens.contains(QStringLiteral("chapter"))
        || TypeTokens::of(exactAttributeValue(attributes, u"role")).contains(QStringLiteral("doc-chapter"));
}

bool isChapterOrdinalElement(bool insideChapterContainer, const std::optional<QString>& namespaceURI,
                             const TypeTokens& epubTypeTokens, const VocabularyMap& vocabulary)
{
    // Both terms are required, but they may stand under different prefixes as long as each is
    // bound to the structure vocabulary.
    return insideChapterContainer && isXHTMLNamespace(namespaceURI)
        && hasStructureTerm(QStringLiteral("ordinal"), epubTypeTokens, vocabulary)
        && hasStructureTerm(QStringLiteral("roman"), epubTypeTokens, vocabulary);
}

bool isGenericImageLabel(const QString& altText)
{
    // Splitting and joining folds runs of white space, so "\n[Illustration] " becomes
    // "[illustration]" and matches. The whole label is compared, so "Photo of a dog" is not
    // generic.
    const QString label = trimmedText(canonicalComposition(splitAtWhitespace(altText).join(u' '))).toLower();
    return isMember(genericImageLabels, label);
}

bool isStylesheetLink(const QString& name, const XMLAttributes& attributes)
{
    if (name != u"link")
        return false;
    // An alternate sheet (a night theme, say) is one the reader may pick, as in a browser; it is
    // never applied on its own.
    const TypeTokens rel = TypeTokens::of(attributeValue(attributes, QStringLiteral("rel")));
    return rel.contains(QStringLiteral("stylesheet")) && !rel.contains(QStringLiteral("alternate"));
}

bool acceptsStylesheetMedia(const XMLAttributes& attributes)
{
    const std::optional<QString> media = attributeValue(attributes, QStringLiteral("media"));
    // The trimmed, lower-cased value is compared whole: " Screen " is accepted, "print" is not.
    return !media || isMember(stylesheetMedia, trimmedText(*media).toLower());
}

} // namespace lumavoce::xhtml
