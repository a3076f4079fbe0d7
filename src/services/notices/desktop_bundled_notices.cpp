/*
 * Loads the licence texts shown to the user and gives the two links beside them. Two paths lead to
 * a document list: documents walks a fixed table and reads each entry through readBundledText,
 * while installedPackDocuments takes its list from a pack's manifest and hands each file's
 * recorded size and digest to verifyInstalledAsset. Both check the token before each file, stop at
 * the first failure and return no partial list.
 */
#include "services/notices/desktop_bundled_notices.h"

#include "foundation/folder_tree.h"
#include "foundation/utf8_text.h"
#include "speech/inference/installed_files.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>

namespace lumavoce {

QString message(NoticeReadError error)
{
    switch (error) {
    case NoticeReadError::missingFile:
        return QStringLiteral("The notice file could not be found.");
    case NoticeReadError::corruptFile:
        return QStringLiteral("The notice file could not be read because it is damaged.");
    }
    // Reached only by a value outside the enumerators; leaving out a default lets the compiler
    // point out a case that was not added.
    return {};
}

namespace DesktopBundledNotices {

namespace {

const QString neuralLegal = QStringLiteral("NeuralLegal");
const QString runtimeLegal = QStringLiteral("OptionalRuntimeLegal");
const QString txt = QStringLiteral("txt");
const QString md = QStringLiteral("md");

// LICENSE.txt becomes LICENSE and a.b.txt becomes a.b. A name whose only dot comes first, such as
// .txt, is kept whole, since cutting it would leave nothing.
QString baseName(const QString& fileName)
{
    const qsizetype dot = fileName.lastIndexOf(u'.');
    return dot <= 0 ? fileName : fileName.left(dot);
}

} // namespace

QString rawValue(Group group)
{
    switch (group) {
    case Group::neuralEnglish:
        return QStringLiteral("neuralEnglish");
    case Group::optionalRuntimes:
        return QStringLiteral("optionalRuntimes");
    case Group::pronunciationComponents:
        return QStringLiteral("pronunciationComponents");
    }
    return {};
}

// Goes through rawValue rather than a second table, so the two directions cannot disagree. A new
// group is found here only once it is also in allGroups.
std::optional<Group> group(const QString& raw)
{
    for (const Group candidate : allGroups)
        if (rawValue(candidate) == raw)
            return candidate;
    return std::nullopt;
}

// Serves both as the document's identifier and as the path below the resources folder, so changing
// its form changes which file is read.
QString NoticeEntry::id() const
{
    const QString file = name + u'.' + extension;
    return folder.isEmpty() ? file : folder + u'/' + file;
}

QList<NoticeEntry> entries(Group group)
{
    switch (group) {
    case Group::neuralEnglish:
        // This build ships no update framework, so its licence is not among them.
        return {
            {QStringLiteral("Desktop-Attributions"), txt, {}},
            {QStringLiteral("English-Neural-Attributions"), md, neuralLegal},
            {QStringLiteral("Apache-2.0-Kokoro"), txt, neuralLegal},
            {QStringLiteral("Apache-2.0-Misaki"), txt, neuralLegal},
            {QStringLiteral("Apache-2.0-Misaki-Dictionaries"), txt, neuralLegal},
            {QStringLiteral("ONNXRuntime-MIT"), txt, neuralLegal},
            {QStringLiteral("ONNXRuntime-ThirdPartyNotices"), txt, neuralLegal},
            {QStringLiteral("CC-BY-3.0"), txt, neuralLegal},
            {QStringLiteral("SIWIS-CC-BY-4.0"), txt, neuralLegal},
        };
    case Group::optionalRuntimes:
        return {
            {QStringLiteral("Japanese-NOTICES"), md, runtimeLegal},
            {QStringLiteral("Goruut-Native-ThirdPartyNotices"), txt, runtimeLegal},
            {QStringLiteral("MeCab-BSD"), txt, runtimeLegal},
            {QStringLiteral("Cutlet-MIT"), txt, runtimeLegal},
            {QStringLiteral("Num2Kana-MIT"), txt, runtimeLegal},
            {QStringLiteral("Misaki-Apache-2.0"), txt, runtimeLegal},
        };
    case Group::pronunciationComponents:
        return {
            {QStringLiteral("Mandarin-NOTICES"), md, {}},
            {QStringLiteral("LICENSE-Misaki-Apache-2.0"), txt, {}},
            {QStringLiteral("LICENSE-Pinyin-to-IPA-MIT"), txt, {}},
            {QStringLiteral("LICENSE-Jieba-MIT"), txt, {}},
            {QStringLiteral("LICENSE-Pypinyin-MIT"), txt, {}},
        };
    }
    return {};
}

// Takes the file's status first, then reads it, and sorts the failures of both steps: absent files
// become missingFile, unsuitable ones corruptFile, and other file errors pass through unchanged.
Result<QString, DesktopNoticeError> readBundledText(const QString& path, const CancellationToken& token)
{
    const auto status = itemStatus(path);
    // ENOTDIR means that part of the path is a file where a folder was needed, so the notice
    // cannot exist and counts as missing rather than as a system error.
    if (!status && status.error().systemError == ENOTDIR)
        return fail(DesktopNoticeError(NoticeReadError::missingFile));
    if (!status)
        return fail(DesktopNoticeError(status.error()));
    if (!status->has_value())
        return fail(DesktopNoticeError(NoticeReadError::missingFile));
    const FileStatus& item = **status;
    if (item.type != FileType::regular || item.size <= 0 || item.size > maximumNoticeBytes)
        return fail(DesktopNoticeError(NoticeReadError::corruptFile));

    FileReadOptions options;
    // The limit is repeated for the read because the file may grow after its status was taken.
    options.maxBytes = maximumNoticeBytes;
    options.links = LinkPolicy::allowHardLinks;
    options.cancellation = token;
    auto contents = readFile(path, options);
    if (!contents) {
        const SafeFileError& error = contents.error();
        switch (error.kind) {
        case SafeFileError::Kind::cancelled:
            return fail(DesktopNoticeError(CancellationError{}));
        case SafeFileError::Kind::notFound:
            return fail(DesktopNoticeError(NoticeReadError::missingFile));
        case SafeFileError::Kind::symbolicLink:
        case SafeFileError::Kind::notRegularFile:
        case SafeFileError::Kind::tooLarge:
        case SafeFileError::Kind::changedWhileReading:
            return fail(DesktopNoticeError(NoticeReadError::corruptFile));
        default:
            return fail(DesktopNoticeError(error));
        }
    }
    const QByteArray& bytes = contents->bytes;
    // A file that went from 900 to 800 bytes since its status was taken is refused here even if
    // the read itself succeeded.
    if (bytes.size() != item.size)
        return fail(DesktopNoticeError(NoticeReadError::corruptFile));
    auto text = strictUTF8(bytes);
    if (!text || text->isEmpty())
        return fail(DesktopNoticeError(NoticeReadError::corruptFile));
    return std::move(*text);
}

Result<QList<DesktopNoticeDocument>, DesktopNoticeError> documents(Group group, const QString& resourcesFolder,
                                                                   const CancellationToken& token)
{
    QList<DesktopNoticeDocument> read;
    for (const NoticeEntry& entry : entries(group)) {
        if (token.isCancelled())
            return fail(DesktopNoticeError(CancellationError{}));
        // An empty folder would turn the path into one at the file system's root, such as
        // /Desktop-Attributions.txt.
        if (resourcesFolder.isEmpty())
            return fail(DesktopNoticeError(NoticeReadError::missingFile));
        auto text = readBundledText(resourcesFolder + u'/' + entry.id(), token);
        if (!text)
            return text.failure();
        read.append(DesktopNoticeDocument{entry.id(), entry.name, std::move(*text)});
    }
    return read;
}

// Validates the definition, resolves the pack's folder, picks and sorts the notices, then verifies
// each one. Validation comes first because resourceFolder and the asset paths are used afterwards
// to build file paths.
Result<QList<DesktopNoticeDocument>, DesktopNoticeError> installedPackDocuments(
    const OptionalLanguagePackDefinition& definition, const QString& resourcesFolder, const CancellationToken& token)
{
    if (auto valid = definition.validate(); !valid)
        return fail(DesktopNoticeError(valid.error()));

    // The pack folder is resolved once; the pin checks then refuse any link below it.
    const QFileInfo folderInfo(resourcesFolder + u'/' + definition.resourceFolder);
    // canonicalFilePath is empty for a path that does not exist, so the next test covers a missing
    // pack as well as an empty resourcesFolder.
    const QString packFolder = resourcesFolder.isEmpty() ? QString() : folderInfo.canonicalFilePath();
    if (packFolder.isEmpty() || !QFileInfo(packFolder).isDir())
        return fail(DesktopNoticeError(NoticeReadError::missingFile));

    QList<ModelPackAsset> notices;
    for (const ModelPackAsset& asset : definition.manifest.assets)
        if (asset.relativePath.startsWith(QLatin1String("Notices/")))
            notices.append(asset);
    // QString compares UTF-16 code units; surrogate pairs sort above U+D7FF but below U+E000,
    // so compare by code point through UCS-4.
    std::sort(notices.begin(), notices.end(), [](const ModelPackAsset& left, const ModelPackAsset& right) {
        return left.relativePath.toUcs4() < right.relativePath.toUcs4();
    });
    // A pack without notices is an error, so a caller never gets a successful but empty list.
    if (notices.isEmpty())
        return fail(DesktopNoticeError(OptionalSpeechError::invalidAsset));

    QList<DesktopNoticeDocument> read;
    for (const ModelPackAsset& asset : std::as_const(notices)) {
        if (token.isCancelled())
            return fail(DesktopNoticeError(CancellationError{}));
        if (asset.byteCount > maximumNoticeBytes)
            return fail(DesktopNoticeError(OptionalSpeechError::invalidAsset));
        const QString location = packFolder + u'/' + asset.relativePath;
        // For Notices/LICENSE.txt the folder ends in /Notices and the name is LICENSE.txt. The
        // separator added above guarantees that a slash is found.
        const qsizetype slash = location.lastIndexOf(u'/');
        const QString folder = location.left(slash);
        const QString name = location.mid(slash + 1);
        auto bytes = verifyInstalledAsset(name, QUrl::fromLocalFile(folder), asset.byteCount, asset.sha256, token);
        // The error is itself a variant; each alternative is rewrapped in the wider
        // DesktopNoticeError, which keeps the cause and gives the visitor a single return type.
        if (!bytes)
            return std::visit([](const auto& error) { return fail(DesktopNoticeError(error)); }, bytes.error());
        auto text = strictUTF8(*bytes);
        if (!text || text->isEmpty())
            return fail(DesktopNoticeError(OptionalSpeechError::invalidAsset));
        read.append(DesktopNoticeDocument{asset.relativePath, baseName(name), std::move(*text)});
    }
    return read;
}

const QUrl& privacyPolicyURL()
{
    // Built on the first call, once even with concurrent callers, and kept until the program ends,
    // so the returned reference stays valid. StrictMode leaves the URL invalid when the text is
    // malformed instead of repairing it.
    static const QUrl url(QStringLiteral(LUMAVOCE_PRIVACY_POLICY_URL), QUrl::StrictMode);
    return url;
}

const QUrl& supportMailURL()
{
    static const QUrl url(QStringLiteral(LUMAVOCE_SUPPORT_MAIL_URL), QUrl::StrictMode);
    return url;
}

} // namespace DesktopBundledNotices

} // namespace lumavoce
