/*
 * Decodes stored QVariants into font sizes, text dictionaries, identifiers and playback rates, and
 * turns identifiers back into texts. The decoders look at the stored type before they convert,
 * because QVariant would otherwise turn true into 1 or a text into a number. The type helpers at
 * the top make that choice for both the font size and the rate.
 */
#include "library/preferences/preference_decoding.h"

#include "foundation/uuid_text.h"

#include <cmath>

namespace lumavoce {

namespace {

// Bool is left out on purpose: it falls to the default, so a stored true is not taken for the
// number 1.
bool isIntegerType(int type)
{
    switch (type) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return true;
    default:
        return false;
    }
}

bool isFloatingType(int type)
{
    return type == QMetaType::Double || type == QMetaType::Float;
}

bool isUnsignedType(int type)
{
    return type == QMetaType::UInt || type == QMetaType::UShort || type == QMetaType::ULong
        || type == QMetaType::ULongLong || type == QMetaType::UChar;
}

} // namespace

bool isStoredNumber(const QVariant& stored)
{
    return isIntegerType(stored.typeId()) || isFloatingType(stored.typeId());
}

int clampedReaderFontPercent(qint64 percent)
{
    if (percent < minimumReaderFontPercent)
        return minimumReaderFontPercent;
    if (percent > maximumReaderFontPercent)
        return maximumReaderFontPercent;
    return int(percent);
}

int fontPercentFromStoredNumber(const QVariant& stored)
{
    const int type = stored.typeId();
    if (isIntegerType(type)) {
        // An unsigned value beyond the signed range would turn negative in toLongLong() and clamp
        // to 70. Comparing it unsigned first gives 160 for 18446744073709551615.
        if (isUnsignedType(type))
            return stored.toULongLong() > qulonglong(maximumReaderFontPercent)
                ? maximumReaderFontPercent
                : clampedReaderFontPercent(stored.toLongLong());
        return clampedReaderFontPercent(stored.toLongLong());
    }
    if (isFloatingType(type)) {
        const double number = stored.toDouble();
        // Fractions are not rounded: 100.5 gives the default 90, not 100 or 101. Infinities and
        // not-a-number end here too.
        if (!std::isfinite(number) || std::trunc(number) != number)
            return defaultReaderFontPercent;
        // Compared as a double first: a huge whole number does not fit an integer.
        if (number < minimumReaderFontPercent)
            return minimumReaderFontPercent;
        if (number > maximumReaderFontPercent)
            return maximumReaderFontPercent;
        // The value is whole and within 70...160 by now, so the conversion cannot overflow.
        return int(number);
    }
    return defaultReaderFontPercent;
}

int decodeReaderFontPercent(const std::optional<QVariant>& fontPercent, const std::optional<QVariant>& textSize)
{
    // A present value decides alone, even an unusable one: the text "120" here gives 90 without a
    // look at the older text size.
    if (fontPercent)
        return fontPercentFromStoredNumber(*fontPercent);
    if (!textSize || textSize->typeId() != QMetaType::QString)
        return defaultReaderFontPercent;
    const QString size = textSize->toString();
    if (size == QLatin1String("small"))
        return 80;
    if (size == QLatin1String("standard"))
        return 90;
    if (size == QLatin1String("large"))
        return 115;
    if (size == QLatin1String("larger"))
        return 130;
    return defaultReaderFontPercent;
}

QMap<QString, QString> stringDictionaryFromAnyDictionary(const std::optional<QVariant>& stored)
{
    if (!stored || stored->typeId() != QMetaType::QVariantMap)
        return {};
    const QVariantMap map = stored->toMap();
    QMap<QString, QString> texts;
    for (auto entry = map.cbegin(); entry != map.cend(); ++entry) {
        // One value of another type discards the texts gathered so far, so a caller never gets
        // part of a dictionary.
        if (entry.value().typeId() != QMetaType::QString)
            return {};
        texts.insert(entry.key(), entry.value().toString());
    }
    return texts;
}

QList<QUuid> uuidsFromStoredTexts(const std::optional<QStringList>& texts)
{
    QList<QUuid> ids;
    if (!texts)
        return ids;
    for (const QString& text : *texts) {
        // QUuid::fromString() also takes other spellings, such as one in braces, so the exact form
        // is checked first: hyphens at 8, 13, 18 and 23 cut the 36 characters into groups of 8, 4,
        // 4, 4 and 12 hexadecimal digits. Duplicates are kept.
        if (text.size() != 36)
            continue;
        bool wellFormed = true;
        for (qsizetype index = 0; index < text.size() && wellFormed; ++index) {
            const QChar character = text.at(index);
            if (index == 8 || index == 13 || index == 18 || index == 23)
                wellFormed = character == u'-';
            else
                wellFormed = (character >= u'0' && character <= u'9') || (character >= u'a' && character <= u'f')
                    || (character >= u'A' && character <= u'F');
        }
        if (wellFormed)
            ids.append(QUuid::fromString(text));
    }
    return ids;
}

QString storedUUIDText(const QUuid& id)
{
    return uuidText(id);
}

QStringList storedUUIDTexts(const QList<QUuid>& ids)
{
    QStringList texts;
    texts.reserve(ids.size());
    for (const QUuid& id : ids)
        texts.append(storedUUIDText(id));
    return texts;
}

std::optional<float> storedPlaybackRate(const std::optional<QVariant>& stored)
{
    if (!stored)
        return std::nullopt;
    if (!isStoredNumber(*stored))
        return 1.0f;
    // Narrowing to 32 bits can change the value slightly: a stored double 1.1 becomes the nearest
    // float.
    return float(stored->toDouble());
}

} // namespace lumavoce
