/*
 * Keeps preferences in a QSettings file with a binary layout of its own: magic number, version and
 * entry count, then for each entry its key, a tag byte and the value. QSettings calls
 * readPreferenceFile and writePreferenceFile through the format that format() registers, and these
 * use decode and encode, which recurse into lists and dictionaries. One entry that does not decode
 * refuses the whole file; the constructor then tries to move it aside and opens the path afresh.
 * Encode and decode must change together, or files already written stop loading.
 */
#include "library/preferences/settings_preference_store.h"

#include <QDataStream>
#include <QDate>
#include <QDateTime>
#include <QFileInfo>
#include <QIODevice>

#include "foundation/safe_file.h"

#include <cstring>

namespace lumavoce {

namespace {

constexpr quint32 fileMagic = 0x4c565052; // "LVPR"
// The reader accepts this exact number only. Raising it makes existing files count as damaged
// unless the reader also learns the older layout.
constexpr quint32 fileVersion = 1;
// Containers inside containers stay shallow; a deeper file is refused rather than recursed into.
constexpr int maximumDepth = 8;

// These numbers are stored in the file, so an existing one must keep its meaning and a new type
// needs a new number. A reader that does not know a tag refuses the file.
enum class Tag : quint8 {
    boolean = 0,
    integer = 1,
    unsignedInteger = 2,
    real = 3,
    single = 4,
    text = 5,
    date = 6,
    dateTime = 7,
    textList = 8,
    list = 9,
    dictionary = 10,
    bytes = 11,
};

bool encode(QDataStream& stream, const QVariant& value, int depth);

// Writes the element count and then each element one level deeper. On failure the stream already
// holds part of the list, so the caller has to discard it.
bool encodeList(QDataStream& stream, const QVariantList& list, int depth)
{
    stream << quint32(list.size());
    for (const QVariant& element : list)
        if (!encode(stream, element, depth + 1))
            return false;
    return true;
}

bool encode(QDataStream& stream, const QVariant& value, int depth)
{
    // A top-level value has depth 0, so a value inside eight nested containers still passes and
    // one inside nine does not. Decode has the same limit, which keeps everything written here
    // readable.
    if (depth > maximumDepth)
        return false;
    switch (value.typeId()) {
    case QMetaType::Bool:
        stream << quint8(Tag::boolean) << quint8(value.toBool() ? 1 : 0);
        return true;
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::SChar:
        // Signed types are widened to 64 bits, so an Int 90 takes nine bytes with its tag and
        // reads back as a LongLong after a reload. PreferenceStore::integer() accepts both types.
        stream << quint8(Tag::integer) << qint64(value.toLongLong());
        return true;
    case QMetaType::UInt:
    case QMetaType::UShort:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::UChar:
        stream << quint8(Tag::unsignedInteger) << quint64(value.toULongLong());
        return true;
    case QMetaType::Double:
        stream << quint8(Tag::real) << value.toDouble();
        return true;
    case QMetaType::Float: {
        const float single = value.toFloat();
        quint32 bits = 0;
        // The bits travel as an integer under a tag of their own, so the value returns as the same
        // 32-bit float, whatever precision the stream uses for floating-point numbers.
        std::memcpy(&bits, &single, sizeof bits);
        stream << quint8(Tag::single) << bits;
        return true;
    }
    case QMetaType::QString:
        stream << quint8(Tag::text) << value.toString();
        return true;
    case QMetaType::QDate:
        stream << quint8(Tag::date) << qint64(value.toDate().toJulianDay());
        return true;
    case QMetaType::QDateTime:
        // Only the instant is kept, not the time zone: decode gives the same moment in UTC.
        stream << quint8(Tag::dateTime) << qint64(value.toDateTime().toMSecsSinceEpoch());
        return true;
    case QMetaType::QStringList:
        // Kept apart from a general list so that the type survives a reload; stringList() would
        // refuse a QVariantList.
        stream << quint8(Tag::textList) << value.toStringList();
        return true;
    case QMetaType::QVariantList:
        stream << quint8(Tag::list);
        return encodeList(stream, value.toList(), depth);
    case QMetaType::QVariantMap: {
        const QVariantMap map = value.toMap();
        stream << quint8(Tag::dictionary) << quint32(map.size());
        for (auto entry = map.cbegin(); entry != map.cend(); ++entry) {
            stream << entry.key();
            if (!encode(stream, entry.value(), depth + 1))
                return false;
        }
        return true;
    }
    case QMetaType::QByteArray:
        stream << quint8(Tag::bytes) << value.toByteArray();
        return true;
    default:
        return false;
    }
}

// Nothing when the stream ends early or holds an unknown tag. Counts are never trusted for
// allocation: elements are read one by one until the stream runs out.
std::optional<QVariant> decode(QDataStream& stream, int depth)
{
    if (depth > maximumDepth)
        return std::nullopt;
    quint8 tag = 0;
    stream >> tag;
    if (stream.status() != QDataStream::Ok)
        return std::nullopt;
    QVariant value;
    // The enumeration has a fixed underlying type, so any byte can be cast to it; an unknown one
    // reaches the default case.
    switch (Tag(tag)) {
    case Tag::boolean: {
        quint8 flag = 0;
        stream >> flag;
        // Only 0 and 1 are ever written, so another byte means damage.
        if (flag > 1)
            return std::nullopt;
        value = flag == 1;
        break;
    }
    case Tag::integer: {
        qint64 number = 0;
        stream >> number;
        value = QVariant::fromValue(number);
        break;
    }
    case Tag::unsignedInteger: {
        quint64 number = 0;
        stream >> number;
        value = QVariant::fromValue(number);
        break;
    }
    case Tag::real: {
        double number = 0;
        stream >> number;
        value = number;
        break;
    }
    case Tag::single: {
        quint32 bits = 0;
        stream >> bits;
        float number = 0;
        std::memcpy(&number, &bits, sizeof number);
        value = QVariant::fromValue(number);
        break;
    }
    case Tag::text: {
        QString text;
        stream >> text;
        value = text;
        break;
    }
    case Tag::date: {
        qint64 day = 0;
        stream >> day;
        value = QDate::fromJulianDay(day);
        break;
    }
    case Tag::dateTime: {
        qint64 milliseconds = 0;
        stream >> milliseconds;
        value = QDateTime::fromMSecsSinceEpoch(milliseconds, Qt::UTC);
        break;
    }
    case Tag::textList: {
        QStringList texts;
        stream >> texts;
        value = texts;
        break;
    }
    case Tag::list: {
        quint32 count = 0;
        stream >> count;
        QVariantList list;
        // A failed read of the count leaves 0, so the loop is skipped and the status check after
        // the switch refuses the value.
        for (quint32 index = 0; index < count && stream.status() == QDataStream::Ok; ++index) {
            auto element = decode(stream, depth + 1);
            if (!element)
                return std::nullopt;
            list.append(*element);
        }
        value = list;
        break;
    }
    case Tag::dictionary: {
        quint32 count = 0;
        stream >> count;
        QVariantMap map;
        for (quint32 index = 0; index < count && stream.status() == QDataStream::Ok; ++index) {
            QString key;
            stream >> key;
            auto element = decode(stream, depth + 1);
            if (!element)
                return std::nullopt;
            map.insert(key, *element);
        }
        value = map;
        break;
    }
    case Tag::bytes: {
        QByteArray bytes;
        stream >> bytes;
        value = bytes;
        break;
    }
    default:
        return std::nullopt;
    }
    // The cases above do not check their simple reads one by one: a read past the end sets the
    // status, and the half-filled value is dropped here.
    if (stream.status() != QDataStream::Ok)
        return std::nullopt;
    return value;
}

// Shared by reader and writer, since it fixes how Qt lays out texts, lists and numbers. A change
// that alters that layout needs a new fileVersion as well.
QDataStream::Version streamVersion()
{
    return QDataStream::Qt_6_0;
}

} // namespace

bool readPreferenceFile(QIODevice& device, QSettings::SettingsMap& map)
{
    if (device.size() > SettingsPreferenceStore::maximumFileBytes)
        return false;
    // Asks for one byte more than the limit, so a device that delivers more than size() announced
    // is still noticed.
    const QByteArray bytes = device.read(SettingsPreferenceStore::maximumFileBytes + 1);
    if (bytes.size() > SettingsPreferenceStore::maximumFileBytes)
        return false;
    // Succeeds with `map` untouched; it is the constructor that treats an existing empty file as
    // damaged.
    if (bytes.isEmpty())
        return true;
    QDataStream stream(bytes);
    stream.setVersion(streamVersion());
    quint32 magic = 0;
    quint32 version = 0;
    quint32 count = 0;
    stream >> magic >> version >> count;
    if (stream.status() != QDataStream::Ok || magic != fileMagic || version != fileVersion)
        return false;
    QSettings::SettingsMap decoded;
    // An inflated count cannot keep this loop running: once the bytes run out, decode gives
    // nothing and the file is refused. If a key occurs twice, the later value wins.
    for (quint32 index = 0; index < count; ++index) {
        QString key;
        stream >> key;
        auto value = decode(stream, 0);
        if (!value || key.isEmpty())
            return false;
        decoded.insert(key, *value);
    }
    // Bytes left over mean that the count and the content disagree.
    if (!stream.atEnd())
        return false;
    // Handed over only after the whole file has decoded, so a refusal never leaves `map` half
    // filled.
    map = std::move(decoded);
    return true;
}

bool writePreferenceFile(QIODevice& device, const QSettings::SettingsMap& map)
{
    QByteArray bytes;
    {
        QDataStream stream(&bytes, QIODevice::WriteOnly);
        stream.setVersion(streamVersion());
        // Values of other types are left out rather than failing every other write.
        QByteArray entries;
        // The count stands ahead of the entries in the file but is known only once unsupported
        // values have been skipped, hence the separate buffer.
        quint32 count = 0;
        for (auto entry = map.cbegin(); entry != map.cend(); ++entry) {
            // Each entry gets its own buffer, because encode may fail after writing the key and
            // part of the value; dropping the buffer drops all of it.
            QByteArray one;
            QDataStream entryStream(&one, QIODevice::WriteOnly);
            entryStream.setVersion(streamVersion());
            entryStream << entry.key();
            if (!encode(entryStream, entry.value(), 0))
                continue;
            entries += one;
            ++count;
        }
        stream << fileMagic << fileVersion << count;
        // Raw, because the entries are already encoded; streaming the byte array would put a
        // length in front of them, which the reader does not expect.
        stream.writeRawData(entries.constData(), int(entries.size()));
    }
    return device.write(bytes) == bytes.size();
}

QSettings::Format SettingsPreferenceStore::format()
{
    // Registered once per process: each further registration would use up another of the limited
    // number of custom formats in QSettings.
    static const QSettings::Format registered =
        QSettings::registerFormat(QStringLiteral("preferences"), readPreferenceFile, writePreferenceFile);
    return registered;
}

std::shared_ptr<SettingsPreferenceStore> SettingsPreferenceStore::standard()
{
    auto settings = std::make_unique<QSettings>(format(), QSettings::UserScope, QStringLiteral("Tarnel"),
                                                QStringLiteral("LumavoceDesktop"));
    return std::shared_ptr<SettingsPreferenceStore>(new SettingsPreferenceStore(std::move(settings)));
}

SettingsPreferenceStore::SettingsPreferenceStore(const QString& filePath)
    : SettingsPreferenceStore(std::make_unique<QSettings>(filePath, format()))
{
}

SettingsPreferenceStore::SettingsPreferenceStore(std::unique_ptr<QSettings> settings)
    : m_settings(std::move(settings))
{
    // Otherwise a key missing from this file could be answered from a system-wide or
    // organisation-wide one and look like the user's own choice.
    m_settings->setFallbacksEnabled(false);
    const QString path = m_settings->fileName();
    // Every file this store writes holds at least its header: an empty one lost its content
    // (a full disk, a crash of the file system) and is as damaged as one that does not decode.
    const QFileInfo file(path);
    const bool emptied = file.exists() && !file.isSymLink() && file.isFile() && file.size() == 0;
    // Only undecodable or emptied files are moved aside. Another error, such as denied access,
    // leaves the file where it is.
    if (m_settings->status() != QSettings::FormatError && !emptied)
        return;
    const QString stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    // The plain name is tried first, and the one with the UTC time only if that rename fails, for
    // instance because an earlier damaged file already has the name. The kept path is recorded
    // only after a rename that succeeded.
    for (const QString& kept : {path + QStringLiteral(".damaged"), path + QStringLiteral(".damaged-") + stamp}) {
        if (renameNoReplace(path, kept)) {
            m_damagedFileKept = kept;
            break;
        }
    }
    // Start from defaults with no trace of the old file's status (the old object goes first:
    // Qt shares the state of a file among the objects open on it).
    const QSettings::Format fileFormat = m_settings->format();
    m_settings.reset();
    m_settings = std::make_unique<QSettings>(path, fileFormat);
    // The setting belongs to the object, so the replacement needs it again.
    m_settings->setFallbacksEnabled(false);
}

SettingsPreferenceStore::~SettingsPreferenceStore() = default;

std::optional<QVariant> SettingsPreferenceStore::value(const QString& key) const
{
    // QSettings answers an absent key with an invalid QVariant, so presence is asked for
    // separately.
    if (!m_settings->contains(key))
        return std::nullopt;
    return m_settings->value(key);
}

void SettingsPreferenceStore::setValue(const QString& key, const QVariant& value)
{
    m_settings->setValue(key, value);
    // Writes at once instead of leaving it to Qt's next automatic sync, so a crash soon afterwards
    // does not lose the change.
    m_settings->sync();
}

void SettingsPreferenceStore::remove(const QString& key)
{
    // QSettings also removes keys that continue `key` after a slash. Dots form no such groups, so
    // removing "reader" leaves "reader.fontPercent" in place.
    m_settings->remove(key);
    m_settings->sync();
}

QString SettingsPreferenceStore::filePath() const
{
    return m_settings->fileName();
}

} // namespace lumavoce
