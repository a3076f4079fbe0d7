/*
 * Loads a named JSON dictionary from a folder into a list of words and entries, once its bytes
 * match a pinned size and SHA-256 digest. The pin is looked up first, then the folder and the name
 * are checked, the file is read through the opened folder, and the JSON is parsed only after the
 * digest agrees. Each member is then validated, and a single bad one fails the whole load, so a
 * caller never gets a partial dictionary. Failures keep apart a refused name or folder, content
 * that differs from the pin, malformed data, cancellation and other file errors.
 */
#include "pronunciation/english/lexicon/data_resources_util.h"

#include "foundation/digest.h"
#include "foundation/utf8_text.h"
#include "platform/text/unicode_properties.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

namespace lumavoce {

namespace {

// Members handled between two looks at the cancellation token.
constexpr qsizetype cancellationStride = 4096;

// Steps by scalar rather than by UTF-16 unit, so that a character stored as a surrogate pair is
// tested whole.
bool holdsControlOrFormat(const QString& text)
{
    for (qsizetype index = 0; index < text.size();) {
        const char32_t scalar = scalarAt(text, index);
        if (isControlOrFormat(scalar))
            return true;
        index += utf16Length(scalar);
    }
    return false;
}

bool isValidWord(const QString& word)
{
    // The limit counts UTF-8 bytes, not characters: «é» uses two of them.
    return !word.isEmpty() && utf8Length(word) <= DataResourcesUtil::maximumWordBytes && !holdsControlOrFormat(word);
}

// An entry is either one phoneme string or an object that maps tags to phonemes. Any other JSON
// type, or one bad tag inside the object, makes the whole entry absent, which the caller treats as
// an invalid dictionary.
std::optional<LexiconEntry> validEntry(const QJsonValue& value, const CharacterSet& allowed)
{
    if (value.isString()) {
        QString phonemes = value.toString();
        if (!DataResourcesUtil::validatePhonemes(phonemes, allowed))
            return std::nullopt;
        return LexiconEntry(std::move(phonemes));
    }
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject tags = value.toObject();
    // An object without tags would be an entry with no reading at all, so it is refused like an
    // oversized one.
    if (tags.isEmpty() || tags.size() > DataResourcesUtil::maximumTags)
        return std::nullopt;
    TaggedPhonemes tagged;
    tagged.reserve(tags.size());
    for (auto tag = tags.begin(); tag != tags.end(); ++tag) {
        const QString name = tag.key();
        if (name.isEmpty() || utf8Length(name) > DataResourcesUtil::maximumTagBytes)
            return std::nullopt;
        const QJsonValue phonemes = tag.value();
        if (phonemes.isNull()) {
            // A null is kept as a tag with no phonemes, which differs from the tag being missing.
            tagged.insert(name, std::nullopt);
        } else if (phonemes.isString() && DataResourcesUtil::validatePhonemes(phonemes.toString(), allowed)) {
            tagged.insert(name, phonemes.toString());
        } else {
            return std::nullopt;
        }
    }
    return LexiconEntry(std::move(tagged));
}

// The file layer's refusals that mean "not the plain pinned file".
bool isIntegrityRefusal(SafeFileError::Kind kind)
{
    using Kind = SafeFileError::Kind;
    // A file that is too large counts here because the read is capped at the pinned size:
    // exceeding the cap already proves a mismatch.
    return kind == Kind::symbolicLink || kind == Kind::notRegularFile || kind == Kind::tooLarge
        || kind == Kind::changedWhileReading;
}

DictionaryLoadError fileError(const SafeFileError& error)
{
    // Cancellation becomes its own alternative of the error type, so callers can tell a stopped
    // load from a failed one.
    if (error.isCancellation())
        return CancellationError{};
    return error;
}

} // namespace

bool DataResourcesUtil::validatePhonemes(const QString& text, const CharacterSet& allowed)
{
    // Empty phonemes are refused here; inside a tagged entry, a missing reading has to be written
    // as null.
    if (text.isEmpty() || utf8Length(text) > maximumPhonemeBytes)
        return false;
    return allowed.containsEveryCharacterOf(text);
}

Result<QByteArray, DictionaryLoadError> DataResourcesUtil::readVerified(const SafeDirectory& folder,
                                                                        const QString& name, const ExpectedAsset& pin,
                                                                        const CancellationToken& token)
{
    // Shipped read-only resources: their digest guards them, so a hard-linked installation is
    // accepted. The cap is the pin: a longer file is refused before its bytes are used.
    const FileReadOptions options{
        .maxBytes = pin.bytes, .links = LinkPolicy::allowHardLinks, .sha256 = true, .cancellation = token};
    auto contents = folder.readFile(name, options);
    if (!contents) {
        if (isIntegrityRefusal(contents.error().kind))
            return fail(DictionaryLoadError(MisakiResourceError::integrityFailure));
        return fail(fileError(contents.error()));
    }
    // The read cap stops only longer files, so a shorter one is caught by this size comparison.
    // The digest is compared as text, so the pin must be written in the form hexDigest produces.
    if (contents->bytes.size() != pin.bytes || hexDigest(contents->sha256) != pin.sha256)
        return fail(DictionaryLoadError(MisakiResourceError::integrityFailure));
    return std::move(contents->bytes);
}

Result<DictionaryEntries, DictionaryLoadError> DataResourcesUtil::loadDictionary(const QString& name,
                                                                                 const QString& folder,
                                                                                 const CharacterSet& allowed,
                                                                                 const ExpectedAssets& pins,
                                                                                 const CancellationToken& token)
{
    // Checked before any file access, so a load cancelled in advance does not touch the disk.
    if (token.isCancelled())
        return fail(DictionaryLoadError(CancellationError{}));
    // The pins also serve as the list of loadable names: a name without one is refused before the
    // folder is looked at.
    const auto pin = pins.constFind(name);
    if (pin == pins.constEnd())
        return fail(DictionaryLoadError(MisakiResourceError::unsafeAsset));

    // The folder itself must be a real folder, not a link to one.
    const QString standardFolder = QDir::cleanPath(QDir(folder).absolutePath());
    // A link in place of the folder is reported as unsafeAsset, while a link in place of the
    // dictionary file further down is an integrityFailure.
    if (auto identity = fileIdentity(standardFolder); !identity) {
        if (identity.error().kind == SafeFileError::Kind::symbolicLink)
            return fail(DictionaryLoadError(MisakiResourceError::unsafeAsset));
        return fail(fileError(identity.error()));
    }
    // Links are tested for again because the folder can change between the query above and this
    // open. A path that leads to something other than a folder is also reported as unsafeAsset.
    auto root = SafeDirectory::openRoot(standardFolder);
    if (!root) {
        const auto kind = root.error().kind;
        if (kind == SafeFileError::Kind::notDirectory || kind == SafeFileError::Kind::symbolicLink)
            return fail(DictionaryLoadError(MisakiResourceError::unsafeAsset));
        return fail(fileError(root.error()));
    }

    // Only a plain name directly inside the folder: a name with a path separator is refused even
    // when it would lead back into the folder.
    if (name.contains(QLatin1Char('/')) || name.contains(QChar(0)))
        return fail(DictionaryLoadError(MisakiResourceError::unsafeAsset));
    // Cleaning resolves dot names, and the parent comparison then exposes them: with the folder
    // «/data/lex», the name «..» becomes «/data», whose parent «/» does not match. A plain
    // «us.json» gives the parent «/data/lex» and passes. When the folder is the root itself, the
    // last slash is at 0 and the parent is taken as «/».
    const QString candidate = QDir::cleanPath(standardFolder + QLatin1Char('/') + name);
    const qsizetype slash = candidate.lastIndexOf(QLatin1Char('/'));
    const QString parent = QDir::cleanPath(slash <= 0 ? QStringLiteral("/") : candidate.left(slash));
    const QString leaf = candidate.mid(slash + 1);
    if (parent != standardFolder || leaf.isEmpty() || leaf == QLatin1String(".") || leaf == QLatin1String(".."))
        return fail(DictionaryLoadError(MisakiResourceError::unsafeAsset));

    // The size is checked before the file is opened.
    auto identity = root->fileIdentity(leaf);
    if (!identity) {
        if (identity.error().kind == SafeFileError::Kind::symbolicLink)
            return fail(DictionaryLoadError(MisakiResourceError::integrityFailure));
        return fail(fileError(identity.error()));
    }
    // This turns a wrong size away without reading; readVerified compares again on the bytes it
    // got, since the file may change in between.
    if (identity->size != pin->bytes)
        return fail(DictionaryLoadError(MisakiResourceError::integrityFailure));

    auto bytes = readVerified(*root, leaf, *pin, token);
    if (!bytes)
        return bytes.failure();

    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(*bytes, &parseError);
    // A valid document whose top level is an array is refused too, because words are the keys of
    // an object.
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        return fail(DictionaryLoadError(MisakiResourceError::invalidDictionary));
    const QJsonObject object = document.object();
    if (object.isEmpty() || object.size() > maximumWords)
        return fail(DictionaryLoadError(MisakiResourceError::invalidDictionary));

    DictionaryEntries entries;
    entries.reserve(size_t(object.size()));
    qsizetype count = 0;
    for (auto member = object.begin(); member != object.end(); ++member, ++count) {
        // Polled at counts 0, 4096, 8192 and so on, which lets a long load stop midway without a
        // check for every word.
        if (count % cancellationStride == 0 && token.isCancelled())
            return fail(DictionaryLoadError(CancellationError{}));
        QString word = member.key();
        if (!isValidWord(word))
            return fail(DictionaryLoadError(MisakiResourceError::invalidDictionary));
        auto entry = validEntry(member.value(), allowed);
        if (!entry)
            return fail(DictionaryLoadError(MisakiResourceError::invalidDictionary));
        // QJsonObject holds one value per key, so no word appears twice in the list.
        entries.emplace_back(std::move(word), std::move(*entry));
    }
    return entries;
}

} // namespace lumavoce
