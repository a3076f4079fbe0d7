/*
 * Turns the parser's events for one XHTML document into a list of collapsed text blocks with their
 * anchors, colours and ranges. startElement records what an element begins, mostly as the depth at
 * which it opened, and endElement undoes it when the same depth closes. Text passes from
 * characters, cdata, `br` and image alt text into appendText, which adds it to the open block or,
 * with none open, to a fallback paragraph. finishActiveBlock and flushFallbackText both hand their
 * raw text to appendBlock, which maps raw offsets onto the collapsed text. parse makes a new
 * reader for each call and takes its result with finish once the parse has succeeded.
 */
#include "documents/epub/xhtml/epub_xhtml_parser.h"

#include "documents/epub/xhtml/epub_foreground_style_index.h"
#include "documents/epub/xhtml/epub_foreground_styles.h"
#include "documents/epub/xhtml/epub_stylesheet_cache.h"
#include "documents/epub/xhtml/xhtml_vocabulary.h"
#include "documents/epub/xml/epub_safe_xml.h"
#include "foundation/utf8_text.h"
#include "platform/text/control_characters.h"
#include "documents/colors/character_boundaries.h"
#include "platform/text/normalization.h"
#include "platform/text/roman_numerals.h"
#include "platform/text/unicode_properties.h"
#include "platform/text/whitespace.h"

#include <QSet>
#include <QStringDecoder>

#include <algorithm>
#include <utility>

namespace lumavoce {

namespace {

using namespace xhtml;
using BlockDraft = EPUBParsedSection::BlockDraft;

// Counted in UTF-8 bytes for one `style` element; linked sheets are not measured against it here.
constexpr qint64 maximumStyleElementBytes = 131072;
constexpr qsizetype maximumAnchorUTF16Units = 2048;

// UTF-16 length of one character after composition: "e" followed by U+0301 is two units in the raw
// text but counts as 1. Composition leaves ASCII unchanged, so that case skips the conversion.
qsizetype composedLength(QStringView character)
{
    const bool ascii =
        std::all_of(character.begin(), character.end(), [](QChar unit) { return unit.unicode() < 0x80; });
    return ascii ? character.size() : canonicalComposition(character.toString()).size();
}

// Grows the last range when the new one continues it, so consecutive pieces of one note
// reference make one range.
void appendMergingRange(QList<SourceRange>& ranges, qint64 location, qint64 length)
{
    if (length < 1)
        return;
    // Ranges arrive in ascending order, so comparing with the last one is enough: {10, 3} followed
    // by a piece of 2 at 13 becomes {10, 5}.
    if (!ranges.isEmpty() && ranges.last().end() == location) {
        ranges.last().length += length;
        return;
    }
    ranges.append(SourceRange{location, length});
}

// Same for colour runs: a piece in the colour of the run that ends where it begins extends it.
void appendColorPiece(QList<ReaderTextColorRun>& runs, const std::optional<ReaderTextColor>& color, qint64 location,
                      qint64 length)
{
    // Text without a distinct colour makes no run, and the gap it leaves keeps two runs of one
    // colour on either side of it apart.
    if (!color || !color->isDistinct() || length < 1)
        return;
    if (!runs.isEmpty() && runs.last().color == *color && runs.last().range.end() == location) {
        runs.last().range.length += length;
        return;
    }
    runs.append(ReaderTextColorRun{SourceRange{location, length}, *color});
}

// A block being gathered. Its runs and ranges are offsets into the raw `text`, white space
// included, and are mapped to collapsed offsets in appendBlock.
struct ActiveBlock {
    // Depth of the element that opened the block; the block ends when endElement reaches this
    // depth again.
    qint64 rootDepth = 0;
    EPUBTextBlockRole role;
    bool isInBodyMatter = false;
    QString text;
    // Anchors are unique in a document (a repeated one refuses it), so a list is a set.
    QStringList anchors;
    QList<ReaderTextColorRun> colorRuns;
    QList<SourceRange> narrationOmissionRanges;
    QList<SourceRange> genericImageLabelRanges;
    bool isChapterOrdinal = false;
};

// The reader's state for one document; it receives the parser's events.
class XHTMLReader final : public XMLEventHandler {
public:
    XHTMLReader(const EPUBXMLLimits& limits, const EPUBStylesheetLoader& loader, EPUBStylesheetCache* stylesheets)
        : m_localStylesheet(loader)
        , m_stylesheets(stylesheets)
        , m_budget(limits)
    {
    }

    bool invalid() const { return m_invalid; }
    EPUBParsedSection finish();

    void startElement(XMLParser& parser, const QString& localName, const QString& namespaceURI,
                      const QString& qualifiedName, const XMLAttributes& attributes) override;
    void endElement(XMLParser& parser, const QString& localName, const QString& namespaceURI,
                    const QString& qualifiedName) override;
    void characters(XMLParser& parser, const QString& text) override;
    void cdata(XMLParser& parser, const QByteArray& utf8) override;
    void startPrefixMapping(XMLParser& parser, const QString& prefix, const QString& namespaceURI) override;
    void endPrefixMapping(XMLParser& parser, const QString& prefix) override;

private:
    bool acceptAnchor(XMLParser& parser, const XMLAttributes& attributes, const QString& name);
    void addLinkedStylesheet(const QString& text);
    void addStylesheet(const EPUBForegroundStyles::ParsedStylesheet& sheet, std::optional<int> keptNumber);
    void appendText(const QString& piece);
    void finishActiveBlock();
    void flushFallbackText();
    void appendBlock(const QString& text, const QString& rawText, const EPUBTextBlockRole& role,
                     const QStringList& anchors, const QList<ReaderTextColorRun>& colorRuns,
                     const QList<SourceRange>& omissions, const QList<SourceRange>& imageLabels, bool isInBodyMatter,
                     bool isChapterOrdinal);
    void popElementState(const QString& name);
    std::optional<ReaderTextColor> currentColor() const
    {
        return m_colorStack.isEmpty() ? std::nullopt : m_colorStack.last();
    }

    QString m_documentTitle;
    EPUBParsedSection m_result;
    bool m_invalid = false;
    qint64 m_depth = 0;
    // This and the other optional depths are empty while no such element is open. An empty
    // optional never equals m_depth, so the comparisons in endElement need no separate check.
    std::optional<qint64> m_bodyDepth;
    std::optional<qint64> m_bodyMatterDepth;
    std::optional<qint64> m_headTitleDepth;
    std::optional<qint64> m_ignoredDepth;
    std::optional<qint64> m_narrationOmissionDepth;
    // Depths of the chapter containers now open; a heading can be an ordinal only while this is
    // not empty.
    QSet<qint64> m_chapterDepths;
    QList<VocabularyMap> m_vocabularyStack;
    bool m_appendingGenericImageLabel = false;
    int m_listDepth = 0;
    QStringList m_elementStack;
    std::optional<ActiveBlock> m_activeBlock;
    // Outer blocks split by a block inside them, innermost last. They hold no text, just what is
    // needed to go on once the inner block ends.
    QList<ActiveBlock> m_suspendedBlocks;
    // Body text outside any block. It becomes a paragraph when a block opens or when a container
    // or the body closes.
    QString m_fallbackText;
    bool m_fallbackIsInBodyMatter = false;
    bool m_fallbackHasNonWhitespace = false;
    QStringList m_fallbackAnchors;
    // Anchors met before the text they should point to; the next block or fallback text takes them
    // over.
    QStringList m_pendingAnchors;
    QSet<QString> m_seenAnchors;
    QList<ReaderTextColorRun> m_fallbackColorRuns;
    QList<SourceRange> m_fallbackNarrationOmissionRanges;
    QList<SourceRange> m_fallbackGenericImageLabelRanges;
    // One entry per open element, holding the colour resolved when it started, so the last entry
    // is the inherited colour.
    QList<std::optional<ReaderTextColor>> m_colorStack;
    EPUBForegroundStyles m_foregroundStyles;
    std::shared_ptr<const EPUBForegroundStyleIndex> m_styleIndex = std::make_shared<const EPUBForegroundStyleIndex>();
    std::optional<qint64> m_styleDepth;
    QString m_styleText;
    qint64 m_styleTextBytes = 0;
    bool m_styleTextExceededLimit = false;
    // A list of URIs for each prefix, because an inner element may redeclare a prefix and the
    // outer meaning must return when it ends.
    NamespaceURIsByPrefix m_namespaceURIsByPrefix;
    EPUBStylesheetLoader m_localStylesheet;
    EPUBStylesheetCache* m_stylesheets = nullptr;
    // The kept sheets added so far, while every sheet added was a kept one: then they name the
    // rules, and the publication's cache may give their index.
    QList<int> m_keptSheetSequence;
    bool m_onlyKeptSheets = true;
    EPUBXMLBudget m_budget;
};

void XHTMLReader::startElement(XMLParser& parser, const QString& localName, const QString& namespaceURI,
                               const QString& qualifiedName, const XMLAttributes& attributes)
{
    if (!m_budget.enterElement(parser))
        return;
    ++m_depth;
    const QString name = localElementName(localName, qualifiedName);
    m_elementStack.append(name);

    // Starts from the parent's vocabulary, so prefixes declared on an ancestor stay known unless
    // this element's own declaration changes them.
    VocabularyMap vocabulary = m_vocabularyStack.isEmpty() ? VocabularyMap() : m_vocabularyStack.last();
    if (const std::optional<QString> prefixes =
            opsAttributeValue(attributes, QStringLiteral("prefix"), m_namespaceURIsByPrefix))
        vocabulary = vocabularyPrefixes(*prefixes, vocabulary);
    m_vocabularyStack.append(vocabulary);

    // Depth and all three stacks are updated before the first early return below, ignored elements
    // included, because popElementState removes one entry for every end tag. The colour uses the
    // sheets known at this moment; a sheet added later does not recolour elements already open.
    m_colorStack.append(m_styleIndex->foregroundColor(
        name, attributeValue(attributes, QStringLiteral("id")), attributeValue(attributes, QStringLiteral("class")),
        attributeValue(attributes, QStringLiteral("style")), currentColor()));
    if (m_ignoredDepth)
        return;

    // Sheets are picked up outside the body, and before the ignored-element test, so a `link` or
    // `style` that the test rejects has still been registered. Those inside an already ignored
    // element never get here.
    if (!m_bodyDepth) {
        if (isStylesheetLink(name, attributes) && acceptsStylesheetMedia(attributes) && m_localStylesheet) {
            if (const std::optional<QString> href = attributeValue(attributes, QStringLiteral("href"))) {
                if (const std::optional<QString> sheet = m_localStylesheet(*href))
                    addLinkedStylesheet(*sheet);
            }
        } else if (name == u"style" && acceptsStylesheetMedia(attributes)) {
            m_styleDepth = m_depth;
            m_styleText.clear();
            m_styleTextBytes = 0;
            m_styleTextExceededLimit = false;
        }
    }

    const TypeTokens typeTokens = looseTypeTokens(attributes);
    if (isIgnoredElement(name, attributes, typeTokens)) {
        m_ignoredDepth = m_depth;
        return;
    }
    // The outermost start of body matter wins and holds until that element closes. This precedes
    // the `body` branch because `body` itself may be the start.
    if (!m_bodyMatterDepth && startsBodyMatter(name, typeTokens, m_bodyDepth.has_value()))
        m_bodyMatterDepth = m_depth;
    if (name == u"body") {
        m_bodyDepth = m_depth;
        return;
    }
    if (!m_bodyDepth) {
        if (name == u"title")
            m_headTitleDepth = m_depth;
        return;
    }

    const std::optional<QString> elementNamespace = namespaceURI;
    bool isOrdinal = false;
    if (isXHTMLNamespace(elementNamespace)) {
        const TypeTokens epubTypes = epubTypeTokens(attributes, m_namespaceURIsByPrefix);
        if (isChapterContainer(name, elementNamespace, attributes, epubTypes))
            m_chapterDepths.insert(m_depth);
        isOrdinal = isChapterOrdinalElement(!m_chapterDepths.isEmpty(), elementNamespace, epubTypes, vocabulary);
    }
    // Counted before the role is chosen, so blockRole sees a depth that includes this list.
    if (name == u"ul" || name == u"ol")
        ++m_listDepth;

    const std::optional<EPUBTextBlockRole> role =
        blockRole(name, typeTokens, m_listDepth, m_activeBlock ? std::optional(m_activeBlock->role) : std::nullopt);

    // A block inside an open block ends what the outer one gathered so far; the outer one
    // continues after the inner element ends.
    if (role && m_activeBlock && (isBlockOpeningElement(name) || isContainerElement(name))) {
        // Text and anchors stay with the part finished now. For an outer element holding "one", an
        // inner block "two" and then "three", this gives three blocks in that order, the first and
        // last with the outer role. If nothing visible came before the inner block,
        // finishActiveBlock passes the outer anchors on to it.
        ActiveBlock continuation;
        continuation.rootDepth = m_activeBlock->rootDepth;
        continuation.role = m_activeBlock->role;
        continuation.isInBodyMatter = m_activeBlock->isInBodyMatter;
        continuation.isChapterOrdinal = m_activeBlock->isChapterOrdinal;
        finishActiveBlock();
        m_suspendedBlocks.append(std::move(continuation));
    }

    // Comes after the split above, so the identifier of an inner block waits in m_pendingAnchors
    // and goes to that block instead of the outer one.
    if (!acceptAnchor(parser, attributes, name))
        return;

    // Set before the image branch, so the alt text of an image that is itself such a link would be
    // omitted as well. A link nested in another keeps the outer depth.
    if (!m_narrationOmissionDepth
        && isNarrationOmissionLink(name, elementNamespace, attributes, m_namespaceURIsByPrefix))
        m_narrationOmissionDepth = m_depth;

    if (name == u"br") {
        // A line break counts as white space: it keeps the words on either side apart and
        // collapses with its neighbours.
        appendText(QStringLiteral("\n"));
        return;
    }
    if (name == u"img") {
        // Recorded even without alt text or `src`, so the list has one entry for every image
        // reached here.
        m_result.imageSources.append(attributeValue(attributes, QStringLiteral("src")).value_or(QString()));
        const std::optional<QString> alt = attributeValue(attributes, QStringLiteral("alt"));
        if (alt && !collapsedText(*alt).isEmpty()) {
            m_appendingGenericImageLabel =
                isXHTMLNamespace(elementNamespace) && !m_narrationOmissionDepth && isGenericImageLabel(*alt);
            // The added spaces keep the label from running into neighbouring words; they fall
            // inside the label's raw range, and collapsedTextRanges trims them off. Going straight
            // to appendText means that alt text does not set hasVisibleBodyText.
            appendText(u' ' + *alt + u' ');
            m_appendingGenericImageLabel = false;
        }
        return;
    }

    if (role && !m_activeBlock) {
        // Loose text before this element must become its own paragraph first, or the blocks would
        // be out of document order.
        flushFallbackText();
        ActiveBlock block;
        block.rootDepth = m_depth;
        block.role = *role;
        block.isInBodyMatter = m_bodyMatterDepth.has_value();
        block.anchors = std::exchange(m_pendingAnchors, {});
        // Only a candidate so far: appendBlock also requires the finished text to be a Roman
        // numeral.
        block.isChapterOrdinal = role->isHeading() && isOrdinal;
        m_activeBlock = std::move(block);
    }
}

// Anchor identifiers must be usable as link targets: composed, non-empty, bounded, free of
// control and format characters, and unique in the document.
bool XHTMLReader::acceptAnchor(XMLParser& parser, const XMLAttributes& attributes, const QString& name)
{
    std::optional<QString> identifier = attributeValue(attributes, QStringLiteral("id"));
    if (!identifier && name == u"a")
        identifier = attributeValue(attributes, QStringLiteral("name"));
    if (!identifier)
        return true;
    // Composed before the checks, so two spellings of one identifier, such as "é" as one code
    // point and as "e" with U+0301, count as a repeat.
    const QString anchor = canonicalComposition(*identifier);
    if (anchor.isEmpty() || anchor.size() > maximumAnchorUTF16Units || containsControlCharacter(anchor)
        || m_seenAnchors.contains(anchor)) {
        m_invalid = true;
        parser.abort();
        return false;
    }
    m_seenAnchors.insert(anchor);
    // The anchor joins the text being gathered, if there is any, and otherwise waits for the next
    // text.
    if (m_activeBlock)
        m_activeBlock->anchors.append(anchor);
    else if (!m_fallbackText.isEmpty())
        m_fallbackAnchors.append(anchor);
    else
        m_pendingAnchors.append(anchor);
    return true;
}

void XHTMLReader::addLinkedStylesheet(const QString& text)
{
    if (!m_stylesheets) {
        addStylesheet(EPUBForegroundStyles::parseStylesheet(text), std::nullopt);
        return;
    }
    const EPUBStylesheetCache::Sheet sheet = m_stylesheets->sheet(text);
    addStylesheet(sheet.parsed, sheet.number);
}

// Adds the rules after those already present and renews the index used for elements that start
// from now on. `keptNumber` identifies a sheet held by the cache and is empty for a sheet that
// belongs to this document alone.
void XHTMLReader::addStylesheet(const EPUBForegroundStyles::ParsedStylesheet& sheet, std::optional<int> keptNumber)
{
    const qsizetype before = m_foregroundStyles.rules.size();
    m_foregroundStyles.addStylesheet(sheet);
    if (keptNumber && m_onlyKeptSheets)
        m_keptSheetSequence.append(*keptNumber);
    else
        m_onlyKeptSheets = false;
    // Without new rules the present index is still right, so it is not built again.
    if (m_foregroundStyles.rules.size() == before)
        return;
    const auto compile = [this] { return EPUBForegroundStyleIndex(m_foregroundStyles.rules); };
    m_styleIndex = m_stylesheets && m_onlyKeptSheets ? m_stylesheets->index(m_keptSheetSequence, compile)
                                                     : std::make_shared<const EPUBForegroundStyleIndex>(compile());
}

void XHTMLReader::endElement(XMLParser&, const QString& localName, const QString&, const QString& qualifiedName)
{
    const QString name = localElementName(localName, qualifiedName);
    // Handled before the ignored-element branch because the `style` element may itself be the
    // ignored one. Its text is parsed as a whole here, since it can arrive in several pieces.
    if (m_styleDepth == m_depth) {
        if (!m_styleTextExceededLimit)
            addStylesheet(EPUBForegroundStyles::parseStylesheet(m_styleText), std::nullopt);
        m_styleDepth.reset();
        m_styleText.clear();
        m_styleTextBytes = 0;
    }

    // Mirrors startElement, which returned early inside ignored elements and on the ignored
    // element itself. Undoing list depth or blocks for those would unbalance the state.
    if (!m_ignoredDepth) {
        if (m_activeBlock && m_activeBlock->rootDepth == m_depth) {
            finishActiveBlock();
            // The outer block goes on with the text that follows. An inner block without visible
            // text left its anchors pending, and the resumed block takes them.
            if (!m_suspendedBlocks.isEmpty() && m_suspendedBlocks.last().rootDepth < m_depth) {
                ActiveBlock resumed = m_suspendedBlocks.takeLast();
                resumed.anchors.append(std::exchange(m_pendingAnchors, {}));
                m_activeBlock = std::move(resumed);
            }
        } else if (isContainerElement(name) && !m_activeBlock) {
            flushFallbackText();
        }
        if (name == u"ul" || name == u"ol")
            m_listDepth = std::max(0, m_listDepth - 1);
        if (m_headTitleDepth == m_depth)
            m_headTitleDepth.reset();
        if (m_bodyDepth == m_depth) {
            // Flushes text that stands directly in the body after its last block or container.
            flushFallbackText();
            m_bodyDepth.reset();
        }
        if (m_bodyMatterDepth == m_depth)
            m_bodyMatterDepth.reset();
        if (m_narrationOmissionDepth == m_depth)
            m_narrationOmissionDepth.reset();
        m_chapterDepths.remove(m_depth);
    } else if (m_ignoredDepth == m_depth) {
        m_ignoredDepth.reset();
    }

    // Comes last, because every comparison above needs the depth of the element that is closing.
    popElementState(name);
    m_budget.leaveElement();
}

void XHTMLReader::popElementState(const QString& name)
{
    if (!m_elementStack.isEmpty() && m_elementStack.last() == name)
        m_elementStack.removeLast();
    if (!m_colorStack.isEmpty())
        m_colorStack.removeLast();
    if (!m_vocabularyStack.isEmpty())
        m_vocabularyStack.removeLast();
    // The counterpart of the increment in startElement; both must stay in step with the stacks.
    --m_depth;
}

void XHTMLReader::characters(XMLParser& parser, const QString& text)
{
    if (!m_budget.addText(parser, text))
        return;
    // Tested before m_ignoredDepth, so the text of a `style` element is collected even when that
    // element is ignored for reading.
    if (m_styleDepth) {
        if (!m_styleTextExceededLimit) {
            const qint64 bytes = utf8Length(text);
            // A sheet of exactly the limit is kept. One byte more discards the whole sheet, not
            // just its tail, and endElement then adds nothing.
            if (m_styleTextBytes + bytes <= maximumStyleElementBytes) {
                m_styleText += text;
                m_styleTextBytes += bytes;
            } else {
                m_styleTextExceededLimit = true;
                m_styleText.clear();
                m_styleTextBytes = 0;
            }
        }
        return;
    }
    if (m_ignoredDepth)
        return;
    if (!m_bodyDepth) {
        // Outside the body only the title's text is kept; it is collapsed in finish.
        if (m_headTitleDepth)
            m_documentTitle += text;
        return;
    }
    if (!isBlankText(text))
        m_result.hasVisibleBodyText = true;
    appendText(text);
}

void XHTMLReader::cdata(XMLParser& parser, const QByteArray& utf8)
{
    // The flag keeps a leading U+FEFF as text, where the decoder would otherwise drop it.
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
    const QString text = decoder.decode(utf8);
    if (decoder.hasError()) {
        m_invalid = true;
        parser.abort();
        return;
    }
    // Takes the same path as ordinary text, so the budget, style and title rules apply to CDATA
    // too.
    characters(parser, text);
}

void XHTMLReader::startPrefixMapping(XMLParser&, const QString& prefix, const QString& namespaceURI)
{
    m_namespaceURIsByPrefix[prefix].append(namespaceURI);
}

void XHTMLReader::endPrefixMapping(XMLParser&, const QString& prefix)
{
    auto found = m_namespaceURIsByPrefix.find(prefix);
    if (found == m_namespaceURIsByPrefix.end())
        return;
    if (!found->isEmpty())
        found->removeLast();
    // Removing the emptied entry makes the prefix undeclared again.
    if (found->isEmpty())
        m_namespaceURIsByPrefix.erase(found);
}

void XHTMLReader::appendText(const QString& piece)
{
    const std::optional<ReaderTextColor> color = currentColor();
    if (m_activeBlock) {
        ActiveBlock& block = *m_activeBlock;
        // The piece's offset is the length before it is appended, so the ranges must be recorded
        // before `text` grows.
        const qint64 location = block.text.size();
        if (m_appendingGenericImageLabel)
            block.genericImageLabelRanges.append(SourceRange{location, piece.size()});
        if (m_narrationOmissionDepth)
            appendMergingRange(block.narrationOmissionRanges, location, piece.size());
        appendColorPiece(block.colorRuns, color, location, piece.size());
        block.text += piece;
        return;
    }

    const qint64 location = m_fallbackText.size();
    if (m_appendingGenericImageLabel)
        m_fallbackGenericImageLabelRanges.append(SourceRange{location, piece.size()});
    // The first visible character decides whether the paragraph belongs to body matter; leading
    // white space, perhaps from before that matter began, does not.
    if (!m_fallbackHasNonWhitespace) {
        // ASCII text (most of it) is its own characters, and a CR LF pair starts with white space.
        const bool ascii = std::all_of(piece.begin(), piece.end(), [](QChar unit) { return unit.unicode() < 0x80; });
        const std::vector<qsizetype> boundaries = ascii ? std::vector<qsizetype>() : characterBoundaries(piece);
        const bool visible = ascii
            ? std::any_of(piece.begin(), piece.end(), [](QChar unit) { return !hasWhiteSpaceProperty(unit.unicode()); })
            : std::any_of(boundaries.begin(), boundaries.end() - 1,
                          [&piece](qsizetype start) { return !hasWhiteSpaceProperty(scalarAt(piece, start)); });
        if (visible) {
            m_fallbackHasNonWhitespace = true;
            m_fallbackIsInBodyMatter = m_bodyMatterDepth.has_value();
        }
    }
    // Anchors seen before this text now belong to it. If it proves to be white space only,
    // flushFallbackText makes them pending again.
    if (m_fallbackText.isEmpty())
        m_fallbackAnchors.append(std::exchange(m_pendingAnchors, {}));
    if (m_narrationOmissionDepth)
        appendMergingRange(m_fallbackNarrationOmissionRanges, location, piece.size());
    appendColorPiece(m_fallbackColorRuns, color, location, piece.size());
    m_fallbackText += piece;
}

// Both ways of ending a block meet here. `text` is the collapsed, non-empty form of `rawText`, and
// the runs and ranges passed in are offsets of `rawText`.
void XHTMLReader::appendBlock(const QString& text, const QString& rawText, const EPUBTextBlockRole& role,
                              const QStringList& anchors, const QList<ReaderTextColorRun>& colorRuns,
                              const QList<SourceRange>& omissions, const QList<SourceRange>& imageLabels,
                              bool isInBodyMatter, bool isChapterOrdinal)
{
    // Taken before the append, so it is the new block's own position; its anchors and the body
    // start refer to it.
    const qsizetype index = m_result.blocks.size();
    BlockDraft draft;
    draft.text = text;
    draft.role = role;
    draft.anchors = anchors;
    draft.colorRuns = collapsedTextColorRuns(rawText, colorRuns, CollapsedTextForm::composedBlockText);
    draft.narrationOmissionRanges = collapsedTextRanges(rawText, omissions);
    draft.genericImageLabelRanges = collapsedTextRanges(rawText, imageLabels);
    draft.isChapterOrdinal = isChapterOrdinal && canonicalRomanNumeralValue(text).has_value();
    m_result.blocks.append(std::move(draft));
    // Only the first such block sets the start; later ones leave it alone.
    if (isInBodyMatter && !m_result.bodyStartBlockIndex)
        m_result.bodyStartBlockIndex = index;
    for (const QString& anchor : anchors)
        m_result.anchorToBlockIndex.insert(anchor, index);
}

void XHTMLReader::finishActiveBlock()
{
    if (!m_activeBlock)
        return;
    ActiveBlock block = std::move(*m_activeBlock);
    // Cleared before the text is examined, so no block is open afterwards, whether or not one was
    // added.
    m_activeBlock.reset();
    const QString text = collapsedText(block.text);
    if (text.isEmpty()) {
        // An empty block hands its anchors on to whatever text comes next.
        m_pendingAnchors.append(block.anchors);
        return;
    }
    appendBlock(text, block.text, block.role, block.anchors, block.colorRuns, block.narrationOmissionRanges,
                block.genericImageLabelRanges, block.isInBodyMatter, block.isChapterOrdinal);
}

void XHTMLReader::flushFallbackText()
{
    const QString text = collapsedText(m_fallbackText);
    if (!text.isEmpty()) {
        appendBlock(text, m_fallbackText, EPUBTextBlockRole::paragraph(), m_fallbackAnchors + m_pendingAnchors,
                    m_fallbackColorRuns, m_fallbackNarrationOmissionRanges, m_fallbackGenericImageLabelRanges,
                    m_fallbackIsInBodyMatter, false);
        m_fallbackAnchors.clear();
        m_pendingAnchors.clear();
    } else {
        m_pendingAnchors.append(std::exchange(m_fallbackAnchors, {}));
    }
    // Everything is reset even when no block was made, because offsets of discarded white space
    // would be wrong for the next text.
    m_fallbackText.clear();
    m_fallbackIsInBodyMatter = false;
    m_fallbackHasNonWhitespace = false;
    m_fallbackColorRuns.clear();
    m_fallbackNarrationOmissionRanges.clear();
    m_fallbackGenericImageLabelRanges.clear();
}

// Moves the result out, so it can be called once, after the last event.
EPUBParsedSection XHTMLReader::finish()
{
    flushFallbackText();
    const QString title = collapsedText(m_documentTitle);
    if (!title.isEmpty())
        m_result.title = title;
    return std::move(m_result);
}

} // namespace

Result<EPUBParsedSection, EPUBExtractionError> EPUBXHTMLParser::parse(const QByteArray& data,
                                                                      const QString& resourcePath,
                                                                      const EPUBXMLLimits& limits,
                                                                      const EPUBStylesheetLoader& localStylesheet,
                                                                      EPUBStylesheetCache* stylesheets)
{
    std::optional<XMLParser> parser = makeSafeXMLParser(data);
    if (!parser)
        return fail(EPUBExtractionError::invalidXHTML(resourcePath));
    XHTMLReader reader(limits, localStylesheet, stylesheets);
    // The reader sets its own flag when it aborts, and either sign of failure discards everything
    // gathered.
    if (!parser->parse(reader) || reader.invalid())
        return fail(EPUBExtractionError::invalidXHTML(resourcePath));
    return reader.finish();
}

// Walks the raw text by character while counting the collapsed offset. In "a  bc d" the range {1,
// 5} covers "  bc ": "b" lands at offset 2 and "c" extends the entry to length 2, giving {2, 2} in
// "a bc d". With one more unit the range takes in "d" as well and becomes {2, 4}, joining space
// included.
QList<SourceRange> collapsedTextRanges(const QString& text, const QList<SourceRange>& ranges)
{
    if (ranges.isEmpty())
        return {};
    struct Entry {
        // Index of the source range, so two ranges that touch stay separate in the result.
        qsizetype range;
        qint64 location;
        qint64 length;
    };
    QList<Entry> entries;
    qint64 output = 0;
    qsizetype cursor = 0;
    bool placedVisible = false;
    bool inWhiteSpace = false;

    const std::vector<qsizetype> boundaries = characterBoundaries(text);
    for (size_t boundary = 1; boundary < boundaries.size(); ++boundary) {
        const qint64 raw = boundaries[boundary - 1];
        const qint64 rawLength = boundaries[boundary] - raw;
        if (hasWhiteSpaceProperty(scalarAt(text, raw))) {
            inWhiteSpace = true;
            continue;
        }
        // A run of white space counts as one space, and only between visible characters, so
        // leading and trailing runs add nothing.
        if (inWhiteSpace && placedVisible)
            output += 1; // the joining space
        inWhiteSpace = false;
        // Offsets refer to composed text, so a character may advance the output by fewer units
        // than it takes up in the raw text.
        const qint64 shownLength = composedLength(QStringView(text).sliced(raw, rawLength));

        // The cursor never goes back, which is why the ranges must be ascending and must not
        // overlap.
        while (cursor < ranges.size() && ranges[cursor].end() <= raw)
            ++cursor;
        // A character counts as covered only when it lies wholly inside the range; one that the
        // range cuts through is left out.
        if (cursor < ranges.size() && ranges[cursor].location <= raw && ranges[cursor].end() >= raw + rawLength) {
            if (!entries.isEmpty() && entries.last().range == cursor)
                entries.last().length = output + shownLength - entries.last().location;
            else
                entries.append({cursor, output, shownLength});
        }
        output += shownLength;
        placedVisible = true;
    }

    QList<SourceRange> result;
    result.reserve(entries.size());
    for (const Entry& entry : entries)
        result.append(SourceRange{entry.location, entry.length});
    return result;
}

} // namespace lumavoce
