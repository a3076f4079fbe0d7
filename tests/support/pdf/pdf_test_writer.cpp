#include "support/pdf/pdf_test_writer.h"

#include "support/pdf/pdf_test_font_file.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <unicode/ubidi.h>

#include <map>
#include <set>

namespace lumavoce::testing {
namespace {

class ObjectTable {
public:
    int reserve()
    {
        m_objects.emplace_back();
        return int(m_objects.size());
    }
    void set(int number, const QByteArray& body) { m_objects[size_t(number - 1)] = body; }

    QByteArray write(int root, std::optional<int> info) const
    {
        QByteArray pdf = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";
        std::vector<qsizetype> offsets;
        for (size_t i = 0; i < m_objects.size(); ++i) {
            offsets.push_back(pdf.size());
            pdf += QByteArray::number(qulonglong(i + 1)) + " 0 obj\n" + m_objects[i] + "\nendobj\n";
        }
        const qsizetype xref = pdf.size();
        const QByteArray count = QByteArray::number(qulonglong(m_objects.size() + 1));
        pdf += "xref\n0 " + count + "\n0000000000 65535 f \n";
        for (qsizetype offset : offsets)
            pdf += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
        pdf += "trailer\n<< /Size " + count + " /Root " + QByteArray::number(root) + " 0 R";
        if (info)
            pdf += " /Info " + QByteArray::number(*info) + " 0 R";
        pdf += " >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
        return pdf;
    }

private:
    std::vector<QByteArray> m_objects;
};

QByteArray number(double value)
{
    return QByteArray::number(value, 'f', 4);
}

QByteArray box(const PDFTestBox& b)
{
    return "[" + number(b.x1) + " " + number(b.y1) + " " + number(b.x2) + " " + number(b.y2) + "]";
}

QByteArray literalString(const QString& text)
{
    QByteArray out = "(";
    for (QChar c : text) {
        const char16_t u = c.unicode();
        const char byte = u < 256 ? char(u) : '?';
        if (byte == '(' || byte == ')' || byte == '\\')
            out += '\\';
        out += byte;
    }
    return out + ")";
}

// The standard glyph name of a character of the custom encodings (letters name themselves).
QByteArray glyphName(QChar c)
{
    static const std::map<char16_t, const char*> names = {
        {u' ', "space"}, {u'.', "period"},    {u',', "comma"},    {u'-', "hyphen"}, {u'\'', "quoteright"},
        {u'0', "zero"},  {u'1', "one"},       {u'2', "two"},      {u'3', "three"},  {u'4', "four"},
        {u'5', "five"},  {u'6', "six"},       {u'7', "seven"},    {u'8', "eight"},  {u'9', "nine"},
        {u':', "colon"}, {u';', "semicolon"}, {u'?', "question"}, {u'!', "exclam"},
    };
    if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'))
        return QByteArray(1, char(c.unicode()));
    const auto found = names.find(c.unicode());
    return found == names.end() ? QByteArray("question") : QByteArray(found->second);
}

// A literal string of the given bytes.
QByteArray literalBytes(const QByteArray& bytes)
{
    QByteArray out = "(";
    for (const char byte : bytes) {
        if (byte == '(' || byte == ')' || byte == '\\')
            out += '\\';
        out += byte;
    }
    return out + ")";
}

// A PDF text string in UTF-16BE with its byte-order mark, as hex.
QByteArray textString(const QString& text)
{
    QByteArray bytes = "\xFE\xFF";
    for (QChar c : text) {
        bytes += char(c.unicode() >> 8);
        bytes += char(c.unicode() & 0xFF);
    }
    return "<" + bytes.toHex() + ">";
}

int countItems(const std::vector<PDFTestOutlineItem>& items)
{
    int n = 0;
    for (const auto& item : items)
        n += 1 + countItems(item.children);
    return n;
}

// Writes the items as siblings under `parent`; returns their object numbers.
std::vector<int> writeOutline(ObjectTable& table, const std::vector<PDFTestOutlineItem>& items, int parent,
                              const std::vector<int>& pageNumbers)
{
    std::vector<int> numbers;
    for (size_t i = 0; i < items.size(); ++i)
        numbers.push_back(table.reserve());
    for (size_t i = 0; i < items.size(); ++i) {
        const PDFTestOutlineItem& item = items[i];
        const int page = pageNumbers.at(size_t(item.pageIndex));
        QByteArray body = "<< /Title " + textString(item.title) + " /Parent " + QByteArray::number(parent)
            + " 0 R /Dest [" + QByteArray::number(page) + " 0 R /XYZ 0 " + number(item.top) + " 0]";
        if (i > 0)
            body += " /Prev " + QByteArray::number(numbers[i - 1]) + " 0 R";
        if (i + 1 < items.size())
            body += " /Next " + QByteArray::number(numbers[i + 1]) + " 0 R";
        if (!item.children.empty()) {
            const std::vector<int> children = writeOutline(table, item.children, numbers[i], pageNumbers);
            body += " /First " + QByteArray::number(children.front()) + " 0 R /Last "
                + QByteArray::number(children.back()) + " 0 R /Count " + QByteArray::number(countItems(item.children));
        }
        table.set(numbers[i], body + " >>");
    }
    return numbers;
}

QByteArray streamObject(const QByteArray& entries, const QByteArray& data, bool deflate)
{
    // qCompress writes a zlib stream behind a four-byte length: the stream is what /FlateDecode reads.
    const QByteArray written = deflate ? qCompress(data, 9).mid(4) : data;
    return "<< " + entries + (deflate ? " /Filter /FlateDecode" : "") + " /Length " + QByteArray::number(written.size())
        + " >>\nstream\n" + written + "\nendstream";
}

struct Glyph {
    quint16 id = 0;
    char32_t character = 0;
};

// The run's glyphs in drawing order.
std::vector<Glyph> glyphsOf(const PDFTestRun& run, const PDFTestFontFile& font)
{
    const QString& text = run.text;
    std::vector<qsizetype> order;
    for (qsizetype i = 0; i < text.size(); ++i)
        order.push_back(i);
    if (run.order == PDFTestGlyphOrder::visual && !text.isEmpty()) {
        UErrorCode status = U_ZERO_ERROR;
        UBiDi* bidi = ubidi_open();
        ubidi_setPara(bidi, reinterpret_cast<const UChar*>(text.utf16()), int32_t(text.size()), UBIDI_DEFAULT_LTR,
                      nullptr, &status);
        std::vector<int32_t> map(size_t(text.size()));
        ubidi_getVisualMap(bidi, map.data(), &status);
        ubidi_close(bidi);
        if (U_SUCCESS(status))
            order.assign(map.begin(), map.end());
    }
    std::vector<Glyph> glyphs;
    for (qsizetype i : order) {
        const QChar c = text.at(i);
        char32_t character = c.unicode();
        if (c.isLowSurrogate() && i > 0 && text.at(i - 1).isHighSurrogate())
            continue;
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            character = QChar::surrogateToUcs4(c, text.at(i + 1));
        glyphs.push_back({font.glyph(character), character});
    }
    return glyphs;
}

QByteArray glyphCode(quint16 glyph)
{
    return "<" + QByteArray::number(glyph, 16).rightJustified(4, '0') + ">";
}

QByteArray utf16Hex(char32_t character)
{
    const QString text = QString::fromUcs4(&character, 1);
    QByteArray bytes;
    for (QChar c : text) {
        bytes += char(c.unicode() >> 8);
        bytes += char(c.unicode() & 0xFF);
    }
    return "<" + bytes.toHex().toUpper() + ">";
}

struct EmbeddedFont {
    PDFTestFontFile file;
    int number = 0;
    // Each glyph drawn and the character it stands for.
    std::map<quint16, char32_t> glyphs;
};

QByteArray toUnicodeMap(const std::map<quint16, char32_t>& glyphs)
{
    QByteArray map = "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
                     "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
                     "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
                     "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
    std::vector<QByteArray> entries;
    for (const auto& [glyph, character] : glyphs)
        entries.push_back(glyphCode(glyph) + " " + utf16Hex(character) + "\n");
    // At most 100 entries per block.
    for (size_t i = 0; i < entries.size(); i += 100) {
        const size_t end = std::min(entries.size(), i + 100);
        map += QByteArray::number(qulonglong(end - i)) + " beginbfchar\n";
        for (size_t k = i; k < end; ++k)
            map += entries[k];
        map += "endbfchar\n";
    }
    return map + "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
}

// Writes the font's objects into the reserved Type 0 font object.
void writeEmbeddedFont(ObjectTable& table, const EmbeddedFont& font)
{
    const PDFTestFontFile& file = font.file;
    const int descendant = table.reserve();
    const int descriptor = table.reserve();
    const int program = table.reserve();
    const int toUnicode = table.reserve();
    const QByteArray name = file.name();
    table.set(font.number,
              "<< /Type /Font /Subtype /Type0 /BaseFont /" + name + " /Encoding /Identity-H /DescendantFonts ["
                  + QByteArray::number(descendant) + " 0 R] /ToUnicode " + QByteArray::number(toUnicode) + " 0 R >>");
    QByteArray widths;
    for (const auto& [glyph, character] : font.glyphs)
        widths += QByteArray::number(glyph) + " [" + number(file.advance(glyph)) + "] ";
    table.set(descendant,
              "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /" + name
                  + " /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >>"
                    " /FontDescriptor "
                  + QByteArray::number(descriptor) + " 0 R /CIDToGIDMap /Identity /DW 1000 /W [" + widths + "] >>");
    const std::array<double, 4> b = file.boundingBox();
    table.set(descriptor,
              "<< /Type /FontDescriptor /FontName /" + name + " /Flags 32 /FontBBox [" + number(b[0]) + " "
                  + number(b[1]) + " " + number(b[2]) + " " + number(b[3]) + "] /ItalicAngle 0 /Ascent "
                  + number(file.ascent()) + " /Descent " + number(file.descent()) + " /CapHeight "
                  + number(file.ascent()) + " /StemV 80 /FontFile2 " + QByteArray::number(program) + " 0 R >>");
    table.set(program, streamObject("/Length1 " + QByteArray::number(file.bytes().size()), file.bytes(), true));
    table.set(toUnicode, streamObject("", toUnicodeMap(font.glyphs), false));
}

QByteArray embeddedRunContent(const PDFTestRun& run, const PDFTestFontFile& font, int fontNumber)
{
    const std::vector<Glyph> glyphs = glyphsOf(run, font);
    QByteArray content = "BT /F" + QByteArray::number(fontNumber) + " " + number(run.size) + " Tf " + number(run.red)
        + " " + number(run.green) + " " + number(run.blue) + " rg ";
    if (run.order == PDFTestGlyphOrder::logicalLeftward) {
        double width = 0;
        for (const Glyph& glyph : glyphs)
            width += font.advance(glyph.id) * run.size / 1000;
        double pen = run.x + width;
        for (const Glyph& glyph : glyphs) {
            pen -= font.advance(glyph.id) * run.size / 1000;
            content += "1 0 0 1 " + number(pen) + " " + number(run.y) + " Tm " + glyphCode(glyph.id) + " Tj ";
        }
    } else {
        content += "1 0 0 1 " + number(run.x) + " " + number(run.y) + " Tm <";
        for (const Glyph& glyph : glyphs)
            content += glyphCode(glyph.id).mid(1, 4);
        content += "> Tj ";
    }
    return content + "ET\n";
}

} // namespace

QString rightToLeftTestFontFile()
{
    const QString path = QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    return QFile::exists(path) ? path : QString();
}

QString japaneseTestFontFile()
{
    const QString path = QStringLiteral("/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf");
    return QFile::exists(path) ? path : QString();
}

QByteArray PDFTestDocument::build() const
{
    ObjectTable table;
    const int catalog = table.reserve();
    const int pagesNumber = table.reserve();

    std::map<QByteArray, int> fonts;
    std::map<QString, EmbeddedFont> embedded;
    // The custom encodings' codes, shared by every font that uses one.
    std::map<char16_t, int> customCodes;
    QList<QChar> customCharacters;
    for (const PDFTestPage& page : pages) {
        for (const PDFTestRun& run : page.runs) {
            if (run.encoding == PDFTestFontEncoding::winAnsi)
                continue;
            for (const QChar c : run.text) {
                if (!customCodes.count(c.unicode()) && customCodes.size() < 255) {
                    customCodes[c.unicode()] = int(customCodes.size()) + 1;
                    customCharacters.append(c);
                }
            }
        }
    }
    const auto fontKey = [](const PDFTestRun& run) {
        return run.encoding == PDFTestFontEncoding::winAnsi ? run.font
                                                            : run.font + "#" + QByteArray::number(int(run.encoding));
    };
    for (const PDFTestPage& page : pages) {
        for (const PDFTestRun& run : page.runs) {
            if (!run.fontFile.isEmpty()) {
                auto found = embedded.find(run.fontFile);
                if (found == embedded.end()) {
                    std::optional<PDFTestFontFile> file = PDFTestFontFile::load(run.fontFile);
                    if (!file)
                        continue;
                    found = embedded.emplace(run.fontFile, EmbeddedFont{std::move(*file), table.reserve(), {}}).first;
                }
                for (const Glyph& glyph : glyphsOf(run, found->second.file))
                    found->second.glyphs[glyph.id] = glyph.character;
                continue;
            }
            if (!fonts.count(fontKey(run))) {
                const int n = table.reserve();
                QByteArray encoding = "/WinAnsiEncoding";
                if (run.encoding != PDFTestFontEncoding::winAnsi) {
                    encoding = "<< /Type /Encoding /Differences [1";
                    for (qsizetype i = 0; i < customCharacters.size(); ++i)
                        encoding += run.encoding == PDFTestFontEncoding::customGlyphNames
                            ? " /" + glyphName(customCharacters.at(i))
                            : " /zq" + QByteArray::number(i + 1) + "k";
                    encoding += "] >>";
                }
                if (run.encoding == PDFTestFontEncoding::unknownGlyphNames) {
                    const int box = table.reserve();
                    table.set(box, streamObject("", "600 0 0 0 500 700 d1 0 0 500 700 re f", false));
                    QByteArray procs;
                    QByteArray widths;
                    for (qsizetype i = 0; i < customCharacters.size(); ++i) {
                        procs += "/zq" + QByteArray::number(i + 1) + "k " + QByteArray::number(box) + " 0 R ";
                        widths += "600 ";
                    }
                    table.set(n,
                              "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 "
                              "0.001 0 0] /CharProcs << "
                                  + procs + ">> /Encoding " + encoding + " /FirstChar 1 /LastChar "
                                  + QByteArray::number(customCharacters.size()) + " /Widths [" + widths
                                  + "] /Resources << >> >>");
                } else {
                    table.set(
                        n, "<< /Type /Font /Subtype /Type1 /BaseFont /" + run.font + " /Encoding " + encoding + " >>");
                }
                fonts[fontKey(run)] = n;
            }
        }
    }
    QByteArray fontResources = "<< /Font << ";
    for (const auto& [name, n] : fonts) {
        fontResources += "/F" + QByteArray::number(n) + " " + QByteArray::number(n) + " 0 R ";
        if (!name.contains('#'))
            fontResources += "/" + name + " " + QByteArray::number(n) + " 0 R ";
    }
    for (const auto& [path, font] : embedded) {
        writeEmbeddedFont(table, font);
        fontResources += "/F" + QByteArray::number(font.number) + " " + QByteArray::number(font.number) + " 0 R ";
    }
    fontResources += ">> >>";
    const int resources = table.reserve();
    table.set(resources, fontResources);

    std::vector<int> pageNumbers;
    for (const PDFTestPage& page : pages) {
        const int pageNumber = table.reserve();
        const int contents = table.reserve();
        pageNumbers.push_back(pageNumber);
        QByteArray stream;
        for (const PDFTestRun& run : page.runs) {
            if (!run.fontFile.isEmpty()) {
                if (auto found = embedded.find(run.fontFile); found != embedded.end())
                    stream += embeddedRunContent(run, found->second.file, found->second.number);
                continue;
            }
            QByteArray text = literalString(run.text);
            if (run.encoding != PDFTestFontEncoding::winAnsi) {
                QByteArray codes;
                for (const QChar c : run.text)
                    codes += char(customCodes.count(c.unicode()) ? customCodes.at(c.unicode()) : 1);
                text = literalBytes(codes);
            }
            stream += "BT /F" + QByteArray::number(fonts[fontKey(run)]) + " " + number(run.size) + " Tf "
                + number(run.red) + " " + number(run.green) + " " + number(run.blue) + " rg 1 0 0 1 " + number(run.x)
                + " " + number(run.y) + " Tm " + text + " Tj ET\n";
        }
        stream += page.rawContent;
        if (!page.contentFilter.isEmpty())
            table.set(contents, streamObject("/Filter " + page.contentFilter, page.contentData, false));
        else
            table.set(contents, streamObject("", stream, page.deflateContent));
        QByteArray pageResources = QByteArray::number(resources) + " 0 R";
        if (!page.xobjects.empty()) {
            QByteArray names;
            for (const PDFTestXObject& xobject : page.xobjects) {
                const int n = table.reserve();
                table.set(n, streamObject(xobject.entries, xobject.data, xobject.deflate));
                names += "/" + xobject.name + " " + QByteArray::number(n) + " 0 R ";
            }
            pageResources = fontResources.chopped(2) + "/XObject << " + names + ">> >>";
        }
        QByteArray body = "<< /Type /Page /Parent " + QByteArray::number(pagesNumber) + " 0 R /MediaBox "
            + box(page.mediaBox) + " /Resources " + pageResources + " /Contents " + QByteArray::number(contents)
            + " 0 R";
        if (page.cropBox)
            body += " /CropBox " + box(*page.cropBox);
        if (page.rotate != 0)
            body += " /Rotate " + QByteArray::number(page.rotate);
        table.set(pageNumber, body + " >>");
    }
    QByteArray kids;
    for (int n : pageNumbers)
        kids += QByteArray::number(n) + " 0 R ";
    table.set(pagesNumber,
              "<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(qulonglong(pages.size())) + " >>");

    QByteArray catalogBody = "<< /Type /Catalog /Pages " + QByteArray::number(pagesNumber) + " 0 R";
    if (language)
        catalogBody += " /Lang " + *language;
    if (!outline.empty()) {
        const int outlines = table.reserve();
        const std::vector<int> top = writeOutline(table, outline, outlines, pageNumbers);
        table.set(outlines,
                  "<< /Type /Outlines /First " + QByteArray::number(top.front()) + " 0 R /Last "
                      + QByteArray::number(top.back()) + " 0 R /Count " + QByteArray::number(countItems(outline))
                      + " >>");
        catalogBody += " /Outlines " + QByteArray::number(outlines) + " 0 R";
    }
    table.set(catalog, catalogBody + " >>");

    std::optional<int> info;
    if (author || rawAuthor) {
        info = table.reserve();
        table.set(*info, "<< /Author " + (rawAuthor ? *rawAuthor : textString(*author)) + " >>");
    }
    return table.write(catalog, info);
}

QByteArray whiteJBIG2Page(quint32 side)
{
    const auto u32 = [](quint32 v) {
        const char bytes[] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
        return QByteArray(bytes, 4);
    };
    const auto segment = [&](quint32 number, char type, const QByteArray& data) {
        // Flags (the type), no referred-to segments, page 1.
        const char header[] = {type, 0, 1};
        return u32(number) + QByteArray(header, 3) + u32(quint32(data.size())) + data;
    };
    const QByteArray pageInfo = u32(side) + u32(side) + u32(0) + u32(0) + QByteArray(3, '\0');
    const QByteArray region = u32(side) + u32(side) + u32(0) + u32(0) + QByteArray(1, '\0') + QByteArray(1, '\1')
        + QByteArray(int((side + 7) / 8), '\xff');
    return segment(0, 48, pageInfo) + segment(1, 38, region) + segment(2, 49, {});
}

PDFTestPage imageCodedPage(const QByteArray& filter)
{
    PDFTestPage page;
    page.contentFilter = filter;
    page.contentData = whiteJBIG2Page(100000);
    return page;
}

PDFTestPage pageWithLines(const std::vector<QString>& lines, double size)
{
    PDFTestPage page;
    double y = 720;
    for (const QString& line : lines) {
        page.runs.push_back({line, 72, y, size});
        y -= size * 1.2;
    }
    return page;
}

QByteArray encryptWithQpdf(const QByteArray& pdf, const QByteArray& userPassword, const QByteArray& ownerPassword)
{
    QTemporaryDir dir;
    if (!dir.isValid())
        return {};
    const QString in = dir.filePath("in.pdf");
    const QString out = dir.filePath("out.pdf");
    QFile file(in);
    if (!file.open(QIODevice::WriteOnly) || file.write(pdf) != pdf.size())
        return {};
    file.close();
    QProcess qpdf;
    qpdf.start("qpdf",
               {"--encrypt", QString::fromUtf8(userPassword), QString::fromUtf8(ownerPassword), "256", "--", in, out});
    if (!qpdf.waitForFinished(30000) || qpdf.exitStatus() != QProcess::NormalExit || qpdf.exitCode() != 0)
        return {};
    QFile result(out);
    if (!result.open(QIODevice::ReadOnly))
        return {};
    return result.readAll();
}

} // namespace lumavoce::testing
