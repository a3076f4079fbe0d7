#pragma once

// Joins the phonemes of a passage's pieces into one trimmed phoneme string, giving each piece the
// span of that string it reads (possibly empty), so that the spans tile both the text and the
// phonemes.

#include "foundation/result.h"
#include "speech/mandarin/mandarin_frontend.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace lumavoce::mandarin {

struct MandarinPhonePiece {
    QString phones;
    qsizetype sourceLocation = 0;
    qsizetype sourceLength = 0;
    QStringList pinyin;
    bool isLatin = false;
};

// phonemeLimitExceeded (scalar count, limit) when the trimmed string is longer than `limit`.
Result<MandarinPronunciation, MandarinFrontendError> assemblePronunciation(const QString& text,
                                                                           const QList<MandarinPhonePiece>& pieces,
                                                                           qsizetype limit);

} // namespace lumavoce::mandarin
