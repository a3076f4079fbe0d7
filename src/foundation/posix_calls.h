#pragma once

// What the foundation's file code shares around the system's calls: the flags every open uses, a
// retry of calls a signal interrupted, and the checks and joins of the paths it is handed. Inside
// foundation only; the rest of the system reaches files through SafeDirectory and its kin.

#include <QString>
#include <QStringList>

#include <cerrno>
#include <fcntl.h>
#include <optional>

namespace lumavoce::posix {

// Never follows a link at the last component; never blocks on a pipe or takes a terminal.
inline constexpr int readFlags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
inline constexpr int directoryFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
// Makes a new file and never replaces one.
inline constexpr int createFlags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;

// Repeats `call` while a signal interrupts it (a negative result with EINTR).
template<class Call>
auto retrying(Call call)
{
    for (;;) {
        auto result = call();
        if (result >= 0 || errno != EINTR)
            return result;
    }
}

// The components of a relative path, nothing for one we refuse: empty, absolute, holding a NUL,
// or with an empty, "." or ".." component.
std::optional<QStringList> plainComponents(const QString& relative);
inline bool isPlainRelativePath(const QString& relative)
{
    return plainComponents(relative).has_value();
}

// `relative` below `folder`; either side alone when the other is empty.
QString joinedPath(const QString& folder, const QString& relative);
// `leaf` below `folder`, always with one slash between them: a refused empty name is reported as
// the folder with a trailing slash.
QString childPath(const QString& folder, const QString& leaf);

} // namespace lumavoce::posix
