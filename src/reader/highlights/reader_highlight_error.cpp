/*
 * Maps each refusal kind to one localized sentence, with unsafe and damaged storage sharing theirs
 * because the user's situation is the same in both.
 */
#include "reader/highlights/reader_highlight_error.h"

#include "foundation/localized_text.h"

namespace lumavoce {

QString ReaderHighlightError::message() const
{
    switch (kind) {
    case Kind::unsafeStorage:
    case Kind::damagedStorage:
        return localizedAppString(QStringLiteral("Saved highlights could not be opened safely. Your book and existing "
                                                 "highlight file have not been changed."));
    case Kind::invalidSelection:
        return localizedAppString(
            QStringLiteral("This selection could not be matched to the original text. Try selecting it again."));
    case Kind::limitReached:
        return localizedAppString(QStringLiteral("This book has reached its highlight storage limit. Remove a "
                                                 "highlight or select a shorter passage."));
    // Leaves the switch for the wrapped file error's own text; without a default label, compilers
    // can warn when a new kind is not handled.
    case Kind::fileSystem:
        break;
    }
    return fileError.message();
}

} // namespace lumavoce
