#include "pronunciation/languages/japanese/japanese_resource_pins.h"

namespace lumavoce::JapaneseResourcePins {

const QMap<QString, Asset>& assets()
{
    // The sizes are those of the pack's files. The digests stay zero, which no file matches,
    // until the pack's own digests are written here.
    static const QByteArray notYetPinned(64, '0');
    static const QMap<QString, Asset> table{
        {QStringLiteral("Japanese/UniDic/char.bin"), {262496, notYetPinned}},
        {QStringLiteral("Japanese/UniDic/dicrc"), {1444, notYetPinned}},
        {QStringLiteral("Japanese/UniDic/matrix.bin"), {71544726, notYetPinned}},
        {QStringLiteral("Japanese/UniDic/sys.dic"), {187680870, notYetPinned}},
        {QStringLiteral("Japanese/UniDic/unk.dic"), {5475, notYetPinned}},
        {QStringLiteral("Japanese/cutlet.json"), {2219056, notYetPinned}},
    };
    return table;
}

} // namespace lumavoce::JapaneseResourcePins
