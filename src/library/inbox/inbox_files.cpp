/*
 * Supplies one shared default object, built on its first use.
 */
#include "library/inbox/inbox_files.h"

namespace lumavoce {

const InboxFiles& InboxFiles::system()
{
    static const InboxFiles files;
    return files;
}

} // namespace lumavoce
