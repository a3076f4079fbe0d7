#include "platform/xml/xml_parser.h"

#include <expat.h>

#include <QHash>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace lumavoce {

namespace {

constexpr qsizetype parseChunk = 1 << 20;

const char* expatEncodingName(XMLParser::Encoding encoding)
{
    switch (encoding) {
    case XMLParser::Encoding::utf8:
        return "UTF-8";
    case XMLParser::Encoding::utf16LittleEndian:
        return "UTF-16LE";
    case XMLParser::Encoding::utf16BigEndian:
        return "UTF-16BE";
    }
    return "UTF-8";
}

struct ExpatParserDeleter {
    void operator()(XML_ParserStruct* parser) const { XML_ParserFree(parser); }
};

// State of one running parse, reached from expat's C callbacks through the user data.
class ParseSession {
public:
    ParseSession(XMLParser& owner, XMLEventHandler& handler, XML_Parser expat)
        : m_owner(owner)
        , m_handler(handler)
        , m_expat(expat)
    {
    }

    bool refused() const { return m_refused; }

    void flushText()
    {
        if (m_pendingText.isEmpty() || stopped())
            return;
        // Expat hands text over in whole characters, a line or so at a time: the pieces are
        // kept as bytes and decoded once. The buffer keeps its memory for the next text.
        const QString text = QString::fromUtf8(m_pendingText);
        m_pendingText.truncate(0);
        deliver([&] { m_handler.characters(m_owner, text); });
    }

    void startElement(const XML_Char* name, const XML_Char** attributes)
    {
        flushText();
        if (stopped())
            return;
        // Namespace well-formedness: a name is a local part with at most one non-empty prefix.
        // Expat checks the characters; the colons are ours to check.
        bool wellFormed = isQualifiedName(name);
        for (const XML_Char** attribute = attributes; wellFormed && attribute[0]; attribute += 2)
            wellFormed = isQualifiedName(attribute[0]);
        if (!wellFormed) {
            refuse();
            return;
        }
        // A copy: the names of the attributes are looked up after it.
        const KnownName element = known(name);
        // One list serves every element: the handler reads it only during its call.
        m_attributes.clear();
        QList<QString> declared;
        QList<QString> declaredURIs;
        for (const XML_Char** attribute = attributes; attribute[0]; attribute += 2) {
            const KnownName& attributeName = known(attribute[0]);
            const QString value = QString::fromUtf8(attribute[1]);
            if (attributeName.qualified == QLatin1String("xmlns")) {
                declared.append(QString());
                declaredURIs.append(value);
            } else if (attributeName.qualified.startsWith(QLatin1String("xmlns:"))) {
                declared.append(attributeName.qualified.mid(6));
                declaredURIs.append(value);
            } else {
                m_attributes.append({attributeName.qualified, value});
            }
        }
        m_declaredPrefixes.push_back(declared);
        for (qsizetype i = 0; i < declared.size(); ++i) {
            m_namespaces[declared[i]].append(declaredURIs[i]);
            deliver([&] { m_handler.startPrefixMapping(m_owner, declared[i], declaredURIs[i]); });
            if (stopped())
                return;
        }
        const QString namespaceURI = namespaceOf(element);
        deliver(
            [&] { m_handler.startElement(m_owner, element.localName, namespaceURI, element.qualified, m_attributes); });
    }

    void endElement(const XML_Char* name)
    {
        flushText();
        if (stopped())
            return;
        const KnownName& element = known(name);
        const QString namespaceURI = namespaceOf(element);
        deliver([&] { m_handler.endElement(m_owner, element.localName, namespaceURI, element.qualified); });
        if (m_declaredPrefixes.empty())
            return;
        const QList<QString> declared = m_declaredPrefixes.back();
        m_declaredPrefixes.pop_back();
        for (qsizetype i = declared.size() - 1; i >= 0; --i) {
            QList<QString>& stack = m_namespaces[declared[i]];
            if (!stack.isEmpty())
                stack.removeLast();
            if (stack.isEmpty())
                m_namespaces.remove(declared[i]);
            if (!stopped())
                deliver([&] { m_handler.endPrefixMapping(m_owner, declared[i]); });
        }
    }

    void characters(const XML_Char* text, int length)
    {
        if (stopped())
            return;
        if (m_inCDATA)
            m_cdata.append(text, length);
        else
            m_pendingText.append(text, length);
    }

    void startCDATA()
    {
        flushText();
        m_inCDATA = true;
        m_cdata.clear();
    }

    void endCDATA()
    {
        m_inCDATA = false;
        if (stopped())
            return;
        const QByteArray content = std::move(m_cdata);
        m_cdata.clear();
        deliver([&] { m_handler.cdata(m_owner, content); });
    }

    // Entity declarations and references to unknown entities are never honoured: the document
    // is refused outright.
    void refuse()
    {
        m_refused = true;
        XML_StopParser(m_expat, XML_FALSE);
    }

private:
    bool stopped() const { return m_refused || m_owner.wasAborted(); }

    template<class Call>
    void deliver(Call call)
    {
        try {
            call();
        } catch (...) {
            m_owner.abort();
        }
        if (m_owner.wasAborted())
            XML_StopParser(m_expat, XML_FALSE);
    }

    // An element or attribute name as written, with the pieces namespace resolution needs.
    struct KnownName {
        QString qualified;
        QString prefix; // empty when none
        QString localName;
    };

    // On the UTF-8 name as expat gives it: ':' is one byte, so the colons sit where they do in
    // the decoded name.
    static bool isQualifiedName(const XML_Char* name)
    {
        const char* colon = std::strchr(name, ':');
        if (!colon)
            return true;
        return colon != name && colon[1] != '\0' && !std::strchr(colon + 1, ':');
    }

    // A document names its elements and attributes with a few dozen names, over and over: each
    // is decoded once. The table is bounded, so a document of endless distinct names only
    // decodes them as they come.
    const KnownName& known(const XML_Char* name)
    {
        const std::string_view bytes(name);
        if (const auto found = m_knownNames.find(bytes); found != m_knownNames.end())
            return found->second;
        KnownName made;
        made.qualified = QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
        const qsizetype colon = made.qualified.indexOf(QLatin1Char(':'));
        made.prefix = colon < 0 ? QString() : made.qualified.left(colon);
        made.localName = colon < 0 ? made.qualified : made.qualified.mid(colon + 1);
        if (m_knownNames.size() >= maximumKnownNames) {
            m_scratchName = std::move(made);
            return m_scratchName;
        }
        return m_knownNames.emplace(std::string(bytes), std::move(made)).first->second;
    }

    QString namespaceOf(const KnownName& name) const
    {
        const auto found = m_namespaces.constFind(name.prefix);
        return found == m_namespaces.constEnd() || found->isEmpty() ? QString() : found->last();
    }

    struct NameHash {
        using is_transparent = void;
        size_t operator()(std::string_view name) const { return std::hash<std::string_view>()(name); }
    };
    static constexpr size_t maximumKnownNames = 1024;

    XMLParser& m_owner;
    XMLEventHandler& m_handler;
    XML_Parser m_expat;
    QHash<QString, QList<QString>> m_namespaces;
    std::unordered_map<std::string, KnownName, NameHash, std::equal_to<>> m_knownNames;
    KnownName m_scratchName;
    XMLAttributes m_attributes;
    std::vector<QList<QString>> m_declaredPrefixes;
    QByteArray m_pendingText; // UTF-8
    QByteArray m_cdata;
    bool m_inCDATA = false;
    bool m_refused = false;
};

ParseSession& sessionOf(void* userData)
{
    return *static_cast<ParseSession*>(userData);
}

void XMLCALL onStartElement(void* userData, const XML_Char* name, const XML_Char** attributes)
{
    sessionOf(userData).startElement(name, attributes);
}

void XMLCALL onEndElement(void* userData, const XML_Char* name)
{
    sessionOf(userData).endElement(name);
}

void XMLCALL onCharacters(void* userData, const XML_Char* text, int length)
{
    sessionOf(userData).characters(text, length);
}

void XMLCALL onStartCDATA(void* userData)
{
    sessionOf(userData).startCDATA();
}

void XMLCALL onEndCDATA(void* userData)
{
    sessionOf(userData).endCDATA();
}

void XMLCALL onEntityDeclaration(void* userData, const XML_Char*, int, const XML_Char*, int, const XML_Char*,
                                 const XML_Char*, const XML_Char*, const XML_Char*)
{
    sessionOf(userData).refuse();
}

// An entity reference that was neither predefined nor declared: refused like an undefined one.
void XMLCALL onSkippedEntity(void* userData, const XML_Char*, int)
{
    sessionOf(userData).refuse();
}

int XMLCALL onExternalEntityReference(XML_Parser, const XML_Char*, const XML_Char*, const XML_Char*, const XML_Char*)
{
    return XML_STATUS_ERROR; // never loaded
}

} // namespace

XMLParser::XMLParser(QByteArray document, Encoding encoding)
    : m_document(std::move(document))
    , m_encoding(encoding)
{
}

bool XMLParser::parse(XMLEventHandler& handler)
{
    if (m_started)
        return false;
    m_started = true;

    std::unique_ptr<XML_ParserStruct, ExpatParserDeleter> expat(XML_ParserCreate(expatEncodingName(m_encoding)));
    if (!expat)
        return false;
    XML_Parser raw = expat.get();
    ParseSession session(*this, handler, raw);
    XML_SetUserData(raw, &session);
    XML_SetParamEntityParsing(raw, XML_PARAM_ENTITY_PARSING_NEVER);
    XML_SetExternalEntityRefHandler(raw, onExternalEntityReference);
    XML_SetEntityDeclHandler(raw, onEntityDeclaration);
    XML_SetSkippedEntityHandler(raw, onSkippedEntity);
    XML_SetElementHandler(raw, onStartElement, onEndElement);
    XML_SetCharacterDataHandler(raw, onCharacters);
    XML_SetCdataSectionHandler(raw, onStartCDATA, onEndCDATA);

    const char* bytes = m_document.constData();
    qsizetype left = m_document.size();
    do {
        const qsizetype chunk = std::min(left, parseChunk);
        left -= chunk;
        if (XML_Parse(raw, bytes, int(chunk), left == 0 ? XML_TRUE : XML_FALSE) != XML_STATUS_OK)
            return false;
        bytes += chunk;
    } while (left > 0);
    session.flushText();
    return !m_aborted && !session.refused();
}

} // namespace lumavoce
