#include "views/packs/reusable_copy.h"

namespace lumavoce {

Status<SafeFileError> saveReusableCopy(const QString& archivePath, const QString& destinationPath)
{
    FileReadOptions options;
    options.maxBytes = maximumReusableCopyBytes;
    auto contents = readFile(archivePath, options);
    if (!contents)
        return fail(contents.error());
    // Readable by others: the user saves it to hand it on.
    return writeFileAtomically(destinationPath, contents->bytes, 0644);
}

} // namespace lumavoce
