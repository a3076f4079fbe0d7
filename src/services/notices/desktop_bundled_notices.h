#pragma once

// The licence and attribution texts the application carries: three fixed groups of files among
// its resources, and the notices inside an optional language pack's resource folder (verified
// against the pack's pins before they are shown). Also the two links offered beside them.
//
// Nothing is cached; every call reads each file anew. Every file read is capped at 1 MiB.
//
// Threads: synchronous and stateless, safe on any thread; the notices sheet runs them off the GUI
// thread and cancels through the token (checked before each file).

#include "foundation/cancellation.h"
#include "foundation/result.h"
#include "foundation/safe_file.h"
#include "speech/engine/optional_speech_error.h"
#include "speech/optional/optional_language_pack_definition.h"

#include <QList>
#include <QString>
#include <QUrl>

#include <optional>
#include <variant>

namespace lumavoce {

struct DesktopNoticeDocument {
    // The file's path within the resources ("NeuralLegal/Apache-2.0-Kokoro.txt") or within the
    // pack ("Notices/LICENSE.txt").
    QString id;
    // The file's name without its extension.
    QString title;
    // The whole file, UTF-8.
    QString text;
    bool operator==(const DesktopNoticeDocument&) const = default;
};

// A bundled notice that is not there, or not a readable, non-empty UTF-8 text of at most 1 MiB.
enum class NoticeReadError {
    missingFile,
    corruptFile,
};

QString message(NoticeReadError error);

// Every way a list of notices can fail. Pack notices add the definition's validation error and
// the pin checks (OptionalSpeechError, SafeFileError) unchanged.
using DesktopNoticeError = std::variant<NoticeReadError, CancellationError, OptionalSpeechError, SafeFileError>;

namespace DesktopBundledNotices {

inline constexpr qint64 maximumNoticeBytes = 1048576;

enum class Group {
    neuralEnglish,
    optionalRuntimes,
    pronunciationComponents,
};

inline constexpr Group allGroups[] = {Group::neuralEnglish, Group::optionalRuntimes, Group::pronunciationComponents};

QString rawValue(Group group);
// Exactly the three raw texts; anything else is no group.
std::optional<Group> group(const QString& rawValue);

// One file of a group: a resource name, its extension and its folder (none: the top level).
struct NoticeEntry {
    QString name;
    QString extension;
    QString folder;
    QString id() const;
};

// The group's files in the order they are shown.
QList<NoticeEntry> entries(Group group);

// The group's documents, in order, read from `resourcesFolder`; or the first error (never part
// of a group).
Result<QList<DesktopNoticeDocument>, DesktopNoticeError> documents(Group group, const QString& resourcesFolder,
                                                                   const CancellationToken& token = {});

// The notices a pack ships (its assets under "Notices/", case counting), sorted by path in code
// point order, each read from the pack's resource folder and verified against its pin.
Result<QList<DesktopNoticeDocument>, DesktopNoticeError> installedPackDocuments(
    const OptionalLanguagePackDefinition& definition, const QString& resourcesFolder,
    const CancellationToken& token = {});

// One resource file as validated UTF-8 text: a regular file (not a link), 1 byte to 1 MiB,
// unchanged in size while read, strictly valid UTF-8.
Result<QString, DesktopNoticeError> readBundledText(const QString& path, const CancellationToken& token = {});

// The maker's privacy-policy page ("https") and support address ("mailto"), build settings.
const QUrl& privacyPolicyURL();
const QUrl& supportMailURL();

} // namespace DesktopBundledNotices

} // namespace lumavoce
