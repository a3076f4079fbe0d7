#pragma once

// Where a line break of a page text shows as nothing: a word broken at a line end ("elec-" /
// "tric") shows joined, and so do the lines of Chinese and Japanese text, which put no space
// between words. The display text, the colour runs mapped onto it and the spoken text follow this
// one rule, so that the runs stay within the text they colour and the voice reads what is shown.

#include <QStringView>

namespace lumavoce {

// Whether the white space from `gapStart` to `gapEnd` of `text` shows as nothing: it holds a line
// break, and either follows a letter or mark and a hyphen (hard or soft) and is followed by a
// letter or mark, or lies between two characters of Chinese or Japanese text.
bool joinsReaderWordAcrossGap(QStringView text, qsizetype gapStart, qsizetype gapEnd);

// Chinese and Japanese writing, which sets no space between words: Han ideographs, kana, bopomofo
// and the ideographic punctuation, symbols and full-width forms set with them (not Hangul, which
// spaces its words).
bool isSpacelessScriptCharacter(char32_t scalar);

// Whether the stretch from `gapStart` to `gapEnd` of `text` lies between two characters of Chinese
// or Japanese text: a line break there is read and shown as nothing. False at either end of the
// text.
bool liesBetweenSpacelessCharacters(QStringView text, qsizetype gapStart, qsizetype gapEnd);

} // namespace lumavoce
