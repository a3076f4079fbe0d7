#include "library/import/backup_exclusion.h"

namespace lumavoce {

Status<SafeFileError> BackupExclusion::exclude(const SafeDirectory&, const QString&) const
{
    return success();
}

const BackupExclusion& BackupExclusion::system()
{
    static const BackupExclusion exclusion;
    return exclusion;
}

} // namespace lumavoce
