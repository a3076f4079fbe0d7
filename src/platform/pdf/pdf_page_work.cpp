#include "platform/pdf/pdf_page_work.h"

#include <qpdf/Pipeline.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace lumavoce::pdf_detail {
namespace {

// Forms drawn deeper than this are not followed by us; a page that nests them further is
// treated as too costly rather than measured.
constexpr int maximumFormDepth = 32;

struct OverLimit : std::runtime_error {
    OverLimit()
        : std::runtime_error("over the work limit")
    {
    }
};

// Counts decoded bytes and stops the decoder once the budget is gone, so a flate bomb is never
// held in memory. Notes whether the data could hold an inline image ("ID" as a word).
class CountingPipeline : public Pipeline {
public:
    explicit CountingPipeline(std::int64_t budget)
        : Pipeline("work count", nullptr)
        , m_budget(budget)
    {
    }

    void write(unsigned char const* data, size_t length) override
    {
        m_count += std::int64_t(length);
        if (m_count > m_budget) {
            m_exceeded = true;
            throw OverLimit();
        }
        for (size_t i = 0; i < length && !m_mayHoldInlineImage; ++i) {
            const unsigned char c = data[i];
            if (m_previous == 'I' && c == 'D')
                m_mayHoldInlineImage = true;
            m_previous = c;
        }
    }
    void finish() override { }

    std::int64_t count() const { return m_count; }
    bool exceeded() const { return m_exceeded; }
    bool mayHoldInlineImage() const { return m_mayHoldInlineImage; }

private:
    std::int64_t m_budget;
    std::int64_t m_count = 0;
    bool m_exceeded = false;
    bool m_mayHoldInlineImage = false;
    unsigned char m_previous = 0;
};

// Image codings are not content: poppler would decode a content stream so coded into an image
// (JBIG2 and JPEG 2000 can expand a few kilobytes to gigabytes) that qpdf does not decode and so
// cannot measure. Poppler also takes the short names inline images use.
bool isImageCoded(QPDFObjectHandle stream)
{
    const auto isImageFilter = [](QPDFObjectHandle filter) {
        if (!filter.isName())
            return false;
        const std::string name = filter.getName();
        return name == "/JBIG2Decode" || name == "/DCTDecode" || name == "/DCT" || name == "/JPXDecode"
            || name == "/CCITTFaxDecode" || name == "/CCF";
    };
    QPDFObjectHandle filter = stream.getDict().getKey("/Filter");
    if (filter.isArray()) {
        for (QPDFObjectHandle item : filter.aitems()) {
            if (isImageFilter(item))
                return true;
        }
        return false;
    }
    return isImageFilter(filter);
}

std::int64_t saturatingAdd(std::int64_t a, std::int64_t b, std::int64_t ceiling)
{
    return (a > ceiling - b) ? ceiling : a + b;
}

std::int64_t saturatingMultiply(std::int64_t a, std::int64_t times, std::int64_t ceiling)
{
    if (a == 0 || times == 0)
        return 0;
    return (a > ceiling / times) ? ceiling : a * times;
}

// Decoded bytes of an inline image as its dictionary declares them: the text device reads
// exactly that many, whatever the data holds.
std::int64_t inlineImageBytes(std::map<std::string, QPDFObjectHandle>& entries, std::int64_t ceiling)
{
    const auto value = [&](const char* shortKey, const char* longKey) -> std::optional<QPDFObjectHandle> {
        for (const char* key : {shortKey, longKey}) {
            auto found = entries.find(key);
            if (found != entries.end())
                return found->second;
        }
        return std::nullopt;
    };
    const auto number = [&](const char* shortKey, const char* longKey, double fallback) {
        auto object = value(shortKey, longKey);
        if (!object)
            return fallback;
        if (object->isInteger())
            return double(object->getIntValue());
        if (object->isReal())
            return object->getNumericValue();
        return fallback;
    };
    const double width = std::max(0.0, number("/W", "/Width", 0));
    const double height = std::max(0.0, number("/H", "/Height", 0));
    bool mask = false;
    if (auto object = value("/IM", "/ImageMask"); object && object->isBool())
        mask = object->getBoolValue();
    double bits = mask ? 1 : std::max(1.0, number("/BPC", "/BitsPerComponent", 8));
    double components = 1;
    if (!mask) {
        components = 4; // a named or unknown space: assume the widest common one
        if (auto space = value("/CS", "/ColorSpace")) {
            std::string name;
            if (space->isName())
                name = space->getName();
            else if (space->isArray() && space->getArrayNItems() > 0 && space->getArrayItem(0).isName())
                name = space->getArrayItem(0).getName();
            if (name == "/G" || name == "/DeviceGray" || name == "/CalGray" || name == "/I" || name == "/Indexed")
                components = 1;
            else if (name == "/RGB" || name == "/DeviceRGB" || name == "/CalRGB" || name == "/Lab")
                components = 3;
        }
    }
    const double rowBytes = std::ceil(width * components * bits / 8);
    const double total = rowBytes * height;
    if (!std::isfinite(total) || total > double(ceiling))
        return ceiling;
    return std::int64_t(total);
}

// What one content stream (page or form) draws: the forms named by "Do" with their counts and
// the inline images' declared bytes.
class ContentScan : public QPDFObjectHandle::ParserCallbacks {
public:
    explicit ContentScan(std::int64_t ceiling)
        : m_ceiling(ceiling)
    {
    }

    void handleObject(QPDFObjectHandle object, size_t, size_t) override
    {
        if (object.isOperator()) {
            const std::string op = object.getOperatorValue();
            if (op == "Do" && !m_operands.empty() && m_operands.back().isName()) {
                ++drawn[m_operands.back().getName()];
            } else if (op == "BI") {
                m_inInlineImage = true;
            } else if (op == "ID" && m_inInlineImage) {
                std::map<std::string, QPDFObjectHandle> entries;
                for (size_t i = 0; i + 1 < m_operands.size(); i += 2) {
                    if (m_operands[i].isName())
                        entries[m_operands[i].getName()] = m_operands[i + 1];
                }
                inlineBytes = saturatingAdd(inlineBytes, inlineImageBytes(entries, m_ceiling), m_ceiling);
                m_inInlineImage = false;
            }
            m_operands.clear();
        } else if (!object.isInlineImage()) {
            // Operands of a runaway stream are not kept without bound.
            if (m_operands.size() < 4096)
                m_operands.push_back(object);
        }
    }
    void handleEOF() override { }

    std::map<std::string, int64_t> drawn;
    std::int64_t inlineBytes = 0;

private:
    std::int64_t m_ceiling;
    bool m_inInlineImage = false;
    std::vector<QPDFObjectHandle> m_operands;
};

class WorkCounter {
public:
    explicit WorkCounter(std::int64_t limit)
        : m_ceiling(limit + 1)
    {
    }

    std::int64_t page(QPDFObjectHandle page)
    {
        QPDFPageObjectHelper helper(page);
        QPDFObjectHandle resources = helper.getAttribute("/Resources", false);
        std::int64_t total = content(helper.getPageContents(), resources, QPDFObjectHandle::newNull(), 0,
                                     [&](ContentScan& scan) { helper.parseContents(&scan); });
        QPDFObjectHandle annotations = page.getKey("/Annots");
        if (annotations.isArray()) {
            for (QPDFObjectHandle annotation : annotations.aitems()) {
                if (total >= m_ceiling)
                    break;
                if (!annotation.isDictionary())
                    continue;
                QPDFObjectHandle normal = annotation.getKey("/AP").isDictionary()
                    ? annotation.getKey("/AP").getKey("/N")
                    : QPDFObjectHandle::newNull();
                if (normal.isStream()) {
                    total = saturatingAdd(total, form(normal, resources, 1), m_ceiling);
                } else if (normal.isDictionary()) {
                    for (auto& [state, appearance] : normal.ditems()) {
                        if (appearance.isStream())
                            total = saturatingAdd(total, form(appearance, resources, 1), m_ceiling);
                    }
                }
            }
        }
        return total;
    }

private:
    template<typename Parse>
    std::int64_t content(const std::vector<QPDFObjectHandle>& streams, QPDFObjectHandle resources,
                         QPDFObjectHandle inherited, int depth, Parse parse)
    {
        CountingPipeline counter(m_ceiling - 1);
        try {
            for (QPDFObjectHandle stream : streams) {
                if (!stream.isStream())
                    continue;
                if (isImageCoded(stream))
                    return m_ceiling;
                stream.pipeStreamData(&counter, 0, qpdf_dl_generalized, true, false);
                if (counter.exceeded())
                    return m_ceiling;
            }
        } catch (...) {
            if (counter.exceeded())
                return m_ceiling;
        }
        std::int64_t total = counter.count();
        auto forms = formsOf(resources, inherited);
        if (forms.empty() && !counter.mayHoldInlineImage())
            return total;
        ContentScan scan(m_ceiling);
        try {
            parse(scan);
        } catch (...) {
            // What qpdf cannot parse poppler reads no further either; what was seen counts.
        }
        total = saturatingAdd(total, scan.inlineBytes, m_ceiling);
        for (auto& [name, times] : scan.drawn) {
            if (total >= m_ceiling)
                break;
            auto found = forms.find(name);
            if (found == forms.end())
                continue;
            QPDFObjectHandle formResources = found->second.getDict().getKey("/Resources");
            const std::int64_t each =
                form(found->second, formResources.isDictionary() ? formResources : resources, depth + 1);
            total = saturatingAdd(total, saturatingMultiply(each, times, m_ceiling), m_ceiling);
        }
        return total;
    }

    std::int64_t form(QPDFObjectHandle stream, QPDFObjectHandle fallbackResources, int depth)
    {
        if (depth > maximumFormDepth)
            return m_ceiling;
        const QPDFObjGen id = stream.getObjGen();
        if (auto known = m_forms.find(id); known != m_forms.end())
            return known->second;
        // A form that draws itself is refused by poppler at the second level.
        if (!m_active.insert(id).second)
            return 0;
        QPDFObjectHandle resources = stream.getDict().getKey("/Resources");
        if (!resources.isDictionary())
            resources = fallbackResources;
        const std::int64_t cost = content({stream}, resources, fallbackResources, depth,
                                          [&](ContentScan& scan) { stream.parseAsContents(&scan); });
        m_active.erase(id);
        m_forms[id] = cost;
        return cost;
    }

    // The form XObjects a content stream can name, its own resources first.
    std::map<std::string, QPDFObjectHandle> formsOf(QPDFObjectHandle resources, QPDFObjectHandle inherited)
    {
        std::map<std::string, QPDFObjectHandle> forms;
        for (QPDFObjectHandle dictionary : {resources, inherited}) {
            if (!dictionary.isDictionary())
                continue;
            QPDFObjectHandle xobjects = dictionary.getKey("/XObject");
            if (!xobjects.isDictionary())
                continue;
            for (auto& [name, object] : xobjects.ditems()) {
                if (object.isFormXObject())
                    forms.emplace(name, object);
            }
        }
        return forms;
    }

    std::int64_t m_ceiling;
    std::map<QPDFObjGen, std::int64_t> m_forms;
    std::set<QPDFObjGen> m_active;
};

} // namespace

std::int64_t pageWorkBytes(QPDFObjectHandle page, std::int64_t limit)
{
    try {
        return std::min(WorkCounter(limit).page(page), limit + 1);
    } catch (...) {
        // A page qpdf cannot walk is left to poppler's own error handling.
        return 0;
    }
}

} // namespace lumavoce::pdf_detail
