/*
 * Decides whether a pack may be exported and composes the text that tells its receiver how it may
 * be reused. Validation goes from rules on the whole manifest, through the descriptor, to each
 * asset, and stops at the first broken rule. Every broken rule gives the same error, so the caller
 * learns that the inventory is invalid but not why. Neither public step touches the disk or keeps
 * state between calls.
 */
#include "packs/export/export_inventory.h"

#include "platform/text/case_mapping.h"

#include <QJsonDocument>
#include <QSet>
#include <QStringList>

namespace lumavoce {

namespace {

// 64 hex digits are the 32 bytes of a SHA-256. Upper case is refused because copyVerifiedAsset
// compares digests as exact text.
bool isDigest(const QString& text)
{
    if (text.size() != 64)
        return false;
    return std::all_of(text.cbegin(), text.cend(),
                       [](QChar c) { return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f'); });
}

// Walks code points rather than UTF-16 units, since a character above U+FFFF would otherwise be
// seen as two surrogates and its category missed. Format characters include U+202E, which can make
// a name display in a different order than it is stored.
bool hasControlOrFormat(const QString& text)
{
    for (const char32_t scalar : text.toUcs4()) {
        const QChar::Category category = QChar::category(scalar);
        if (category == QChar::Other_Control || category == QChar::Other_Format)
            return true;
    }
    return false;
}

bool isSafeAssetPath(const QString& path)
{
    // Keeping empty parts makes "Models//a" and "Models/a/" yield an empty component, which is
    // refused below. "Models" alone has one component and fails here, as does "/Models/a", whose
    // first component is empty.
    const QStringList components = path.split(u'/', Qt::KeepEmptyParts);
    if (components.size() < 2 || (components.first() != u"Models" && components.first() != u"Notices"))
        return false;
    // Counted in UTF-8 bytes, so 400 characters of three bytes each make 1200 and are too long.
    if (path.toUtf8().size() > maximumExportPathBytes)
        return false;
    // A backslash is refused because some systems treat it as a separator, which would give the
    // path a different depth there.
    return std::none_of(components.cbegin(), components.cend(), [](const QString& component) {
        return component.isEmpty() || component == u"." || component == u".." || component.contains(u'\\')
            || hasControlOrFormat(component);
    });
}

} // namespace

bool isSafeExportName(const QString& text)
{
    // Every UTF-8 byte of a non-ASCII character lies outside the ranges below, so testing bytes is
    // enough to refuse it.
    const QByteArray bytes = text.toUtf8();
    if (bytes.isEmpty() || bytes.size() > 100 || bytes == "." || bytes == "..")
        return false;
    return std::all_of(bytes.cbegin(), bytes.cend(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_'
            || c == '.';
    });
}

Status<ExportFailure> validateExportInventory(const ModelPackManifest& manifest, const QByteArray& descriptor,
                                              const CancellationToken& token)
{
    if (token.isCancelled())
        return fail(ExportFailure(CancellationError{}));
    const auto invalid = fail(ExportFailure(OptionalPackExportError::invalidInventory));
    if (manifest.rightsStatus != ModelPackRightsStatus::approvedForDistribution)
        return invalid;
    // Both become parts of the archive's file name.
    if (!isSafeExportName(manifest.id) || !isSafeExportName(manifest.version))
        return invalid;
    if (manifest.assets.isEmpty() || manifest.assets.size() > maximumExportAssets)
        return invalid;
    qint64 total = 0;
    for (const ModelPackAsset& asset : manifest.assets) {
        // The negative test must come first, as it keeps the subtraction in range. With a total of
        // 500000000 and an asset of 40000000, the room left is 496870912, so the asset is refused
        // before it is added.
        if (asset.byteCount < 0 || total > maximumExportPackBytes - asset.byteCount)
            return invalid; // also keeps the sum from overflowing
        total += asset.byteCount;
    }
    if (total < 1 || manifest.licenses.isEmpty())
        return invalid;
    // The size is limited before parsing, so an oversized descriptor never reaches the JSON
    // parser.
    if (descriptor.isEmpty() || descriptor.size() > maximumExportTextBytes)
        return invalid;
    QJsonParseError parse{};
    const QJsonDocument document = QJsonDocument::fromJson(descriptor, &parse);
    if (parse.error != QJsonParseError::NoError || !document.isObject())
        return invalid;

    QSet<QString> folded;
    for (const ModelPackAsset& asset : manifest.assets) {
        if (!isSafeAssetPath(asset.relativePath))
            return invalid;
        // Paths that differ just in case or accents share a key. "Models/Voice.bin" and
        // "Models/voice.bin" are thus refused together, since unpacking them on a case-insensitive
        // disk would leave one file.
        const QString key = caseAndDiacriticFolded(asset.relativePath);
        if (folded.contains(key))
            return invalid;
        folded.insert(key);
        // The sum above lets an empty asset through as long as another has bytes; here each one
        // needs at least one.
        if (asset.byteCount < 1 || asset.byteCount > maximumExportPackBytes || !isDigest(asset.sha256))
            return invalid;
    }
    // The slash is part of the test, so the match is on the folder itself.
    if (std::none_of(manifest.assets.cbegin(), manifest.assets.cend(),
                     [](const ModelPackAsset& asset) { return asset.relativePath.startsWith(u"Notices/"); }))
        return invalid;
    return success();
}

QString makeReuseReadme(const ModelPackManifest& manifest)
{
    QStringList lines{
        QStringLiteral("THIRD-PARTY LANGUAGE PACK — REUSE INFORMATION"),
        QString(),
        QStringLiteral("Pack: ") + manifest.displayName + QStringLiteral(" (") + manifest.id
            + QStringLiteral(", version ") + manifest.version + QStringLiteral(")"),
        QStringLiteral("Source: ") + packurl::text(manifest.sourceRepository),
        QStringLiteral("Revision: ") + manifest.sourceRevision,
        QString(),
        QStringLiteral("This unencrypted ZIP contains only the installed third-party model/voice/"),
        QStringLiteral("pronunciation assets, their original notices, and the exact pack descriptor."),
        QStringLiteral("It does not contain your books, documents, reading history, or receipts."),
        QStringLiteral("Shared acoustic models bundled separately with Lumavoce are not duplicated."),
        QString(),
        QStringLiteral("These files retain their original component licenses. You may use, copy,"),
        QStringLiteral("modify, and redistribute them to the extent their respective licenses"),
        QStringLiteral("permit. Lumavoce does not impose additional restrictions on those rights"),
        QStringLiteral("or add encryption/DRM to this export. Keep the supplied notices and required"),
        QStringLiteral("attribution. ShareAlike obligations (including CC-BY-SA), notices of changes,"),
        QStringLiteral("and other conditions apply where the relevant component's license requires."),
        QStringLiteral("Read the complete notices before reusing or redistributing a component."),
        QString(),
        QStringLiteral("COMPONENTS"),
    };
    // Each license takes two lines, the second indented below its component.
    for (const ModelPackLicense& license : manifest.licenses) {
        lines << QStringLiteral("- ") + license.component + QStringLiteral(": ") + license.identifier;
        lines << QStringLiteral("  Source/license: ") + packurl::text(license.sourceUrl);
    }
    lines << QString() << QStringLiteral("PACK NOTES") << manifest.notes << QString()
          << QStringLiteral("This export does not grant rights to Tarnel trademarks, the Lumavoce app,")
          << QStringLiteral("or material outside the listed third-party pack. No warranty is added;")
          << QStringLiteral("consult the original component licenses and warranty disclaimers.");
    return lines.join(u'\n');
}

} // namespace lumavoce
