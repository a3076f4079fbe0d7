#pragma once

// The few facts of a TrueType font file the test PDF writer needs to embed it: the glyph of a
// character (the Unicode cmap, formats 4 and 12), each glyph's advance and the font's box in
// thousandths of an em. Test code only; a file it cannot read gives nothing.

#include <QByteArray>
#include <QString>

#include <array>
#include <optional>

namespace lumavoce::testing {

class PDFTestFontFile {
public:
    static std::optional<PDFTestFontFile> load(const QString& path);

    const QByteArray& bytes() const { return m_bytes; }
    // The PostScript-safe name the PDF calls the font by.
    QByteArray name() const { return m_name; }
    // 0 (the missing glyph) when the font has none.
    quint16 glyph(char32_t character) const;
    // Advance width in thousandths of an em.
    double advance(quint16 glyph) const;
    // xMin, yMin, xMax, yMax in thousandths of an em.
    std::array<double, 4> boundingBox() const { return m_box; }
    double ascent() const { return m_ascent; }
    double descent() const { return m_descent; }

private:
    QByteArray m_bytes;
    QByteArray m_name;
    // Offsets into the file of the chosen cmap subtable and of the horizontal metrics.
    qsizetype m_cmap = 0;
    qsizetype m_metrics = 0;
    quint16 m_metricCount = 0;
    double m_unitsPerEm = 1000;
    std::array<double, 4> m_box{};
    double m_ascent = 0;
    double m_descent = 0;
};

} // namespace lumavoce::testing
