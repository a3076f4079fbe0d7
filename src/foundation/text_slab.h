#pragma once

// Many short texts decoded into a few large shared blocks instead of one allocation each: a
// decoder that makes tens of thousands of strings (a long book's plan) spends more on the heap
// and on first touching fresh pages than on the decoding. Each text is an ordinary QString that
// shares its block's storage; a block lives as long as any text in it. Changing a text copies it
// first, as for any shared QString.

#include <QByteArrayView>
#include <QString>
#include <QStringDecoder>

namespace lumavoce {

// Characters of `whole` from `location` on, sharing its storage rather than copying it (a copy
// when `whole` does not own its characters).
QString sharedPart(const QString& whole, qsizetype location, qsizetype length);

class TextSlab {
public:
    // Blocks of about `blockBytes`; a text larger than a quarter of that gets its own string.
    explicit TextSlab(qsizetype blockBytes);

    // `bytes` (valid UTF-8) as text, as QString::fromUtf8 reads it: a leading byte order mark
    // is dropped.
    QString fromUtf8(QByteArrayView bytes);
    // A copy of `text`.
    QString fromText(QStringView text);

private:
    // Room for `units` more characters in the current block, starting a new one if needed.
    bool reserve(qsizetype units);
    // Where the next text is written in the current block.
    char16_t* room();
    // The `length` characters just written at room(), as a text.
    QString take(qsizetype length);

    qsizetype m_blockUnits = 0;
    QString m_block;     // the current block; its size is the part in use
    qsizetype m_end = 0; // where the usable room of the block ends
    // Stateless: each text is decoded on its own, its own leading byte order mark dropped.
    QStringDecoder m_decoder{QStringDecoder::Utf8, QStringDecoder::Flag::Stateless};
};

} // namespace lumavoce
