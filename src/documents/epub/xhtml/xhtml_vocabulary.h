#pragma once

// The fixed vocabulary with which the XHTML content reader classifies elements: what is
// skipped with everything inside it, what is a container, what opens a text block and with
// which role, which links are note references, which sections are chapters and which
// headings carry a chapter's Roman ordinal, which image descriptions are generic and which
// stylesheets apply. Every function is pure.
//
// Element names are lower-case local names. Attribute maps are keyed by qualified names as
// written in the document.

#include "documents/epub/model/epub_publication.h"
#include "documents/epub/xhtml/xhtml_type_tokens.h"
#include "documents/epub/xml/epub_safe_xml.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

namespace lumavoce::xhtml {

inline constexpr char16_t xhtmlNamespace[] = u"http://www.w3.org/1999/xhtml";
inline constexpr char16_t opsNamespace[] = u"http://www.idpf.org/2007/ops";
inline constexpr char16_t structureVocabulary[] = u"http://www.daisy.org/z3998/2012/vocab/structure/";

// XML namespace prefix to its stack of namespace names (the last in force), fed by the
// parser's prefix-mapping events.
using NamespaceURIsByPrefix = QHash<QString, QStringList>;
// epub:prefix declarations in force: prefix (case kept) to vocabulary name.
using VocabularyMap = QHash<QString, QString>;

bool isIgnoredElementName(const QString& name);
bool isContainerElement(const QString& name);
bool isBlockOpeningElement(const QString& name);
bool isTextBlockElement(const QString& name);

// No namespace, an empty one or exactly the XHTML namespace.
bool isXHTMLNamespace(const std::optional<QString>& namespaceURI);

// The value of an attribute "<prefix>:<localName>" whose prefix is bound to the OPS namespace;
// the first such attribute in the map's order.
std::optional<QString> opsAttributeValue(const XMLAttributes& attributes, const QString& localName,
                                         const NamespaceURIsByPrefix& namespaceURIsByPrefix);

// The vocabulary map of an element with an epub:prefix value, starting from the inherited map.
// Reads "prefix: name" pairs in one linear pass (the value is unbounded outside input).
VocabularyMap vocabularyPrefixes(const QString& prefixValue, const VocabularyMap& inherited);

// Whether some token "<prefix>:<term>" names `term` under a prefix bound to the structure
// vocabulary. Unprefixed tokens never match.
bool hasStructureTerm(const QString& term, const TypeTokens& tokens, const VocabularyMap& vocabulary);

// Type tokens from a plain "type" attribute or any "<prefix>:type" (loose), or only from an
// OPS-bound epub:type.
TypeTokens looseTypeTokens(const XMLAttributes& attributes);
TypeTokens epubTypeTokens(const XMLAttributes& attributes, const NamespaceURIsByPrefix& namespaceURIsByPrefix);

// The role a text block opened by this element gets, or none.
std::optional<EPUBTextBlockRole> blockRole(const QString& name, const TypeTokens& looseTypeTokens, int listDepth,
                                           const std::optional<EPUBTextBlockRole>& activeBlockRole);

// A note reference or back link: an XHTML "a" with a non-blank href and a note role or an
// OPS-bound note type.
bool isNarrationOmissionLink(const QString& name, const std::optional<QString>& namespaceURI,
                             const XMLAttributes& attributes, const NamespaceURIsByPrefix& namespaceURIsByPrefix);

// Skipped with its content: scripts and styles, ruby annotations, hidden elements, and navigation lists of
// contents or landmarks.
bool isIgnoredElement(const QString& name, const XMLAttributes& attributes, const TypeTokens& looseTypeTokens);

bool startsBodyMatter(const QString& name, const TypeTokens& looseTypeTokens, bool bodyIsOpen);

bool isChapterContainer(const QString& name, const std::optional<QString>& namespaceURI,
                        const XMLAttributes& attributes, const TypeTokens& epubTypeTokens);

bool isChapterOrdinalElement(bool insideChapterContainer, const std::optional<QString>& namespaceURI,
                             const TypeTokens& epubTypeTokens, const VocabularyMap& vocabulary);

// An image description that only says "image" (or a similar word), in any case and spacing.
bool isGenericImageLabel(const QString& altText);

bool isStylesheetLink(const QString& name, const XMLAttributes& attributes);
// No media attribute, or one naming all media or the screen.
bool acceptsStylesheetMedia(const XMLAttributes& attributes);

} // namespace lumavoce::xhtml
