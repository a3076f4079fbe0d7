/*
 * Two steps run in order: the folder check resolves the location and returns a URL, and the
 * lexicon read builds its file path from that URL. The read applies its own size ceiling and link
 * rule, so a file that changes between the two calls is still tested.
 */
#include "pronunciation/languages/lexical/pronunciation_folder.h"

#include "speech/inference/installed_files.h"

namespace lumavoce {

Result<QUrl, OptionalSpeechError> verifyPronunciationFolder(const QUrl& modelsFolder)
{
    QUrl location = modelsFolder;
    location.setPath(modelsFolder.path() + u'/' + QLatin1String(pronunciationFolderName));
    auto folder = validatedInstalledFileURL(location);
    if (!folder)
        return fail(folder.error());
    auto directory = SafeDirectory::openRoot(folder->toLocalFile());
    // The opened root must report exactly the path that was validated; any difference means
    // another folder was reached.
    if (!directory || directory->path() != folder->toLocalFile())
        return fail(OptionalSpeechError::unsafeAsset);
    for (const PronunciationFileCeiling& file : pronunciationFileCeilings) {
        const auto item = directory->itemAttributes(QLatin1String(file.name));
        if (!item || !item->has_value())
            return fail(OptionalSpeechError::unsafeAsset);
        const ItemAttributes& attributes = **item;
        if (attributes.type != ItemAttributes::Type::regularFile || attributes.links != 1 || attributes.size < 1
            || attributes.size > file.ceiling)
            return fail(OptionalSpeechError::unsafeAsset);
    }
    return *folder;
}

Result<QByteArray, std::variant<OptionalSpeechError, SafeFileError>> readPronunciationLexicon(const QUrl& folder)
{
    const QString path = folder.toLocalFile() + u'/' + QLatin1String(pronunciationLexiconFile);
    // Entry 0 of the ceilings table is the lexicon, so reordering that table would change the
    // limit used here.
    auto contents = readFile(
        path, FileReadOptions{.maxBytes = pronunciationFileCeilings[0].ceiling, .links = LinkPolicy::singleLink});
    if (!contents) {
        // A missing file counts as an unsafe asset, because the folder check requires it to be
        // present.
        if (contents.error().isUnsafeItem() || contents.error().kind == SafeFileError::Kind::notFound)
            return fail(OptionalSpeechError::unsafeAsset);
        return fail(contents.error());
    }
    return std::move(contents->bytes);
}

} // namespace lumavoce
