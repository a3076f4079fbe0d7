/*
 * Sorts scalars by whether a voice can say them and turns the result into ranges or a verdict on a
 * whole text. The walks go through the UTF-16 units once, testing the single unit first and
 * decoding a scalar when that test can't settle it. Ranges count UTF-16 units from the start of
 * the text passed in, and no state outlives a call.
 */
#include "planning/text/unspoken_characters.h"

#include "platform/text/normalization.h"
#include "platform/text/unicode_properties.h"

#include <QChar>

#include <optional>

namespace lumavoce {

namespace {

// Printable ASCII is by far the common case and never unspoken; its test costs no lookup.
bool isPrintableASCII(char16_t unit)
{
    return unit >= 0x20 && unit < 0x7F;
}

} // namespace

bool isUnspokenScalar(char32_t scalar)
{
    if (scalar >= 0x20 && scalar < 0x7F)
        return false;
    return generalCategory(scalar) == GeneralCategory::format || isUnreadableScalar(scalar);
}

bool isPresentationForm(char32_t scalar)
{
    return (scalar >= 0xFB00 && scalar <= 0xFDFF) || (scalar >= 0xFE70 && scalar <= 0xFEFE);
}

QList<PresentationFormRun> presentationFormRuns(const QString& text)
{
    QList<PresentationFormRun> runs;
    std::optional<SourceRange> open;
    const auto close = [&] {
        if (!open)
            return;
        const QString original = text.mid(open->location, open->length);
        // The run is composed as a whole, not scalar by scalar. U+FB01 reads as the two letters
        // "fi", so the letters can be longer than the range they stand for.
        QString letters = compatibilityComposition(original);
        if (!letters.isEmpty() && letters != original)
            runs.append({*open, std::move(letters)});
        open.reset();
    };
    for (qsizetype index = 0; index < text.size();) {
        // Every presentation form lies in the BMP, above the surrogates.
        const char16_t unit = text.at(index).unicode();
        // A surrogate pair is passed here in two steps, one per half: both halves lie below
        // U+FB00, so neither can be taken for a form.
        if (unit < 0xFB00) {
            close();
            ++index;
            continue;
        }
        const char32_t scalar = scalarAt(text, index);
        const qsizetype length = utf16Length(scalar);
        if (isPresentationForm(scalar)) {
            if (open)
                open->length += length;
            else
                open = SourceRange{index, length};
        } else {
            close();
        }
        index += length;
    }
    close();
    return runs;
}

QList<SourceRange> unspokenCharacterRuns(const QString& text)
{
    QList<SourceRange> runs;
    for (qsizetype index = 0; index < text.size();) {
        if (isPrintableASCII(text.at(index).unicode())) {
            ++index;
            continue;
        }
        const char32_t scalar = scalarAt(text, index);
        const qsizetype length = utf16Length(scalar);
        if (isUnspokenScalar(scalar)) {
            // A scalar that starts where the last run ends extends it: two U+200B after one letter
            // give the single range {1, 2}.
            if (!runs.isEmpty() && runs.last().end() == index)
                runs.last().length += length;
            else
                runs.append(SourceRange{index, length});
        }
        index += length;
    }
    return runs;
}

bool isUnspokenText(const QString& text)
{
    qsizetype unspoken = 0;
    qsizetype unreadable = 0;
    qsizetype readable = 0; // scalars other than white space and unspoken ones
    // Six plain letters end this walk at index 4, where 4 readable ones exceed the 2 units left.
    for (qsizetype index = 0; index < text.size();) {
        // Once the readable scalars outnumber every unreadable one that could still follow, the
        // answer is no: plain text stops here after its first half at the latest.
        if (readable > unreadable + (text.size() - index))
            return false;
        const char16_t unit = text.at(index).unicode();
        if (isPrintableASCII(unit)) {
            if (unit != u' ')
                ++readable;
            ++index;
            continue;
        }
        const char32_t scalar = scalarAt(text, index);
        index += utf16Length(scalar);
        if (isUnreadableScalar(scalar)) {
            ++unspoken;
            ++unreadable;
        } else if (isUnspokenScalar(scalar)) {
            ++unspoken;
        } else if (!QChar::isSpace(scalar)) {
            ++readable;
        }
    }
    // Empty text and text of white space alone get here with a count of 0, so they are not
    // unspoken text.
    if (readable == 0)
        return unspoken > 0;
    // A tie counts as readable, and an unspoken scalar that is not unreadable weighs on neither
    // side.
    return unreadable > readable;
}

} // namespace lumavoce
