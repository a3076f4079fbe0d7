// The channel's strict timestamps: one exact UTC form, real dates and clock times only.

#include "services/updates/desktop_channel.h"

#include <QDate>
#include <QTime>

namespace lumavoce {

namespace {

constexpr qsizetype maxTimestampLength = 40;
constexpr qsizetype secondsLength = 19; // "YYYY-MM-DDTHH:MM:SS"

bool isDigitAt(const QString& text, qsizetype index)
{
    return index < text.size() && text.at(index) >= u'0' && text.at(index) <= u'9';
}

int numberAt(const QString& text, qsizetype index, qsizetype length)
{
    int value = 0;
    for (qsizetype i = index; i < index + length; ++i)
        value = value * 10 + (text.at(i).unicode() - u'0');
    return value;
}

// "YYYY-MM-DDTHH:MM:SS(.F{1,9})?Z"; gives the number of fraction digits, or -1.
qsizetype matchShape(const QString& text)
{
    static constexpr char16_t shape[] = u"0000-00-00T00:00:00";
    if (text.size() < secondsLength + 1)
        return -1;
    for (qsizetype index = 0; index < secondsLength; ++index) {
        if (shape[index] == u'0' ? !isDigitAt(text, index) : text.at(index) != QChar(shape[index]))
            return -1;
    }
    qsizetype index = secondsLength;
    qsizetype fractionDigits = 0;
    if (text.at(index) == u'.') {
        ++index;
        while (isDigitAt(text, index)) {
            ++fractionDigits;
            ++index;
        }
        if (fractionDigits < 1 || fractionDigits > 9)
            return -1;
    }
    if (index != text.size() - 1 || text.at(index) != u'Z')
        return -1;
    return fractionDigits;
}

} // namespace

Result<QDateTime, DesktopChannel::ValidationError> DesktopChannel::decodeStrictDate(const QString& text)
{
    if (text.size() > maxTimestampLength)
        return fail(ValidationError::invalid);
    const qsizetype fractionDigits = matchShape(text);
    if (fractionDigits < 0)
        return fail(ValidationError::invalid);

    // Milliseconds: the first three fraction digits, the rest dropped.
    int milliseconds = 0;
    for (qsizetype digit = 0; digit < 3; ++digit) {
        milliseconds *= 10;
        if (digit < fractionDigits)
            milliseconds += text.at(secondsLength + 1 + digit).unicode() - u'0';
    }
    const QDate date(numberAt(text, 0, 4), numberAt(text, 5, 2), numberAt(text, 8, 2));
    const QTime time(numberAt(text, 11, 2), numberAt(text, 14, 2), numberAt(text, 17, 2), milliseconds);
    if (!date.isValid() || !time.isValid())
        return fail(ValidationError::invalid);
    const QDateTime instant(date, time, Qt::UTC);
    // Written back, the date and time must read exactly as given: nothing was rolled over.
    if (QStringView(instant.toString(Qt::ISODate)).left(secondsLength) != QStringView(text).left(secondsLength))
        return fail(ValidationError::invalid);
    return instant;
}

} // namespace lumavoce
