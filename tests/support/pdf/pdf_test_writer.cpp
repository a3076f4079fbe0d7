#include "support/pdf/pdf_test_writer.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QFile>

#include <map>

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

} // namespace

QByteArray PDFTestDocument::build() const
{
    ObjectTable table;
    const int catalog = table.reserve();
    const int pagesNumber = table.reserve();

    std::map<QByteArray, int> fonts;
    for (const PDFTestPage& page : pages) {
        for (const PDFTestRun& run : page.runs) {
            if (!fonts.count(run.font)) {
                const int n = table.reserve();
                table.set(n,
                          "<< /Type /Font /Subtype /Type1 /BaseFont /" + run.font + " /Encoding /WinAnsiEncoding >>");
                fonts[run.font] = n;
            }
        }
    }
    QByteArray fontResources = "<< /Font << ";
    for (const auto& [name, n] : fonts)
        fontResources += "/F" + QByteArray::number(n) + " " + QByteArray::number(n) + " 0 R ";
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
            stream += "BT /F" + QByteArray::number(fonts[run.font]) + " " + number(run.size) + " Tf " + number(run.red)
                + " " + number(run.green) + " " + number(run.blue) + " rg 1 0 0 1 " + number(run.x) + " "
                + number(run.y) + " Tm " + literalString(run.text) + " Tj ET\n";
        }
        stream += page.rawContent;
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
    if (author || rawAuthor || title) {
        info = table.reserve();
        QByteArray entries;
        if (author || rawAuthor)
            entries += " /Author " + (rawAuthor ? *rawAuthor : textString(*author));
        if (title)
            entries += " /Title " + textString(*title);
        table.set(*info, "<<" + entries + " >>");
    }
    return table.write(catalog, info);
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
