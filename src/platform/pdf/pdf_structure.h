#pragma once

// A PDF's structure as qpdf reads it: what poppler-glib does not expose (the catalog's /Lang, the
// information dictionary's texts with U+0000 kept, the encryption state) and, per page, the
// work its text passes would ask for (pdf_page_work.h) and its /Rotate. Internal to the PDF
// layer: qpdf's types stay inside the implementation, which is plain C++17, since clang cannot
// build qpdf's headers as C++20 with libstdc++ 12 (a std::vector of a class still being defined).
//
// Not safe from two threads at once: the document serialises its use.

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

namespace lumavoce::pdf_detail {

struct StructureFacts {
    bool encrypted = false;
    // The catalog's /Lang.
    enum class Language { absent, string, other };
    Language language = Language::absent;
    // A string /Lang: its raw bytes and, when it converts, its text.
    QByteArray languageBytes;
    std::optional<QString> languageText;
    std::optional<QString> author;
    std::optional<QString> title;
};

class PDFStructure {
public:
    enum class Opening { opened, needsPassword, unreadable };

    // Reads `bytes`, which must outlive the structure. Nothing unless `opening` says opened.
    static std::unique_ptr<PDFStructure> open(const QByteArray& bytes, Opening& opening);
    ~PDFStructure();
    PDFStructure(const PDFStructure&) = delete;
    PDFStructure& operator=(const PDFStructure&) = delete;

    const StructureFacts& facts() const;
    // The page tree root's /Count, without reading a single page object.
    std::optional<long long> declaredPageCount() const;
    // Lists the pages (every page object read) once; their number, or none when that fails.
    std::optional<std::size_t> listPages();
    // Of a listed page: the bytes its text passes would read, up to `limit` (limit + 1 for more
    // or for what cannot be told), and its /Rotate normalised to 0, 90, 180 or 270.
    std::int64_t pageWork(std::size_t index, std::int64_t limit);
    int rotation(std::size_t index);

private:
    struct Parser;
    explicit PDFStructure(std::unique_ptr<Parser> parser);
    std::unique_ptr<Parser> m_parser;
};

} // namespace lumavoce::pdf_detail
