/*
 * Checks and opens a pack's two root folders and reads or writes its receipt. Paths are first
 * compared as cleaned text, then walked from an opened folder, so an answer rests on what is on
 * disk as well as on spelling. With a boundary set, these walks start from one descriptor that
 * openedBoundary() caches, which is why const methods can change the object. The checks turn a
 * link into unsafeRelativePath, while reading takes a missing root or receipt as an empty result.
 * prepareRoot() is the step that creates folders, and writeReceipt() goes through it.
 */
#include "packs/store/pack_containment.h"

#include "foundation/folder_tree.h"

#include <QDir>

namespace lumavoce {

namespace {

// The slash makes a prefix test stop at whole names: "/a/packs/" is no prefix of "/a/packs2/x",
// though "/a/packs" is. The root "/" is not doubled.
QString withSlash(const QString& path)
{
    return path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/');
}

// The item's own type at `path` (a final link is not followed); nothing when absent.
Result<std::optional<FileType>, SafeFileError> typeAt(const QString& path)
{
    auto identity = fileIdentity(path);
    if (identity)
        return std::optional<FileType>(QFileInfo(path).isDir() ? FileType::directory : FileType::other);
    // Two of these errors are answers here: an absent item gives an empty optional and a link
    // gives its type. Other kinds remain failures.
    switch (identity.error().kind) {
    case SafeFileError::Kind::notFound:
        return std::optional<FileType>();
    case SafeFileError::Kind::symbolicLink:
        return std::optional<FileType>(FileType::symbolicLink);
    default:
        return identity.failure();
    }
}

} // namespace

// cleanPath works on the text alone and drops a trailing slash, so "/a/b/../c/" becomes "/a/c".
// The prefix tests in checkStorageBoundary() count on that form.
PackContainment::PackContainment(const QString& runtimeFolder, const QString& receiptFolder,
                                 const std::optional<QString>& storageBoundary)
    : m_runtime(QDir::cleanPath(runtimeFolder))
    , m_receipt(QDir::cleanPath(receiptFolder))
{
    if (storageBoundary)
        m_boundary = QDir::cleanPath(*storageBoundary);
}

PackContainment::PackContainment(const PackContainment& other)
    : m_runtime(other.m_runtime)
    , m_receipt(other.m_receipt)
    , m_boundary(other.m_boundary)
{
}

// Needs m_boundary to be set. Once the folder is open, later calls return the same pointer without
// looking at the path again, and it stays valid as long as this object.
Result<const SafeDirectory*, SafeFileError> PackContainment::openedBoundary(bool create) const
{
    if (m_openedBoundary)
        return &*m_openedBoundary;
    // openRoot() resolves a link given as its root, which installPack() uses for its source
    // folder. The boundary must not be a link, so its own type is tested first.
    auto type = typeAt(*m_boundary);
    if (!type)
        return type.failure();
    if (*type == FileType::symbolicLink)
        return fail(SafeFileError{SafeFileError::Kind::symbolicLink, *m_boundary, 0});
    if (!type->has_value() && !create)
        return static_cast<const SafeDirectory*>(nullptr);
    auto opened = SafeDirectory::openRoot(*m_boundary, create);
    if (!opened)
        return opened.failure();
    m_openedBoundary.emplace(std::move(*opened));
    return &*m_openedBoundary;
}

QString PackContainment::label(Root root)
{
    return root == Root::runtime ? QStringLiteral("runtime-root") : QStringLiteral("receipt-root");
}

// Cuts by length without comparing, so `path` must already lie below the boundary: with
// "/data/packs", 12 characters go and "/data/packs/en/run" gives "en/run".
QString PackContainment::belowBoundary(const QString& path) const
{
    return path.mid(withSlash(*m_boundary).size());
}

Status<ModelPackStoreError> PackContainment::checkStorageBoundary() const
{
    if (!m_boundary)
        return success();
    const QString prefix = withSlash(*m_boundary);
    for (const QString& folder : {m_runtime, m_receipt}) {
        // The size test matters when the boundary is "/": the folder "/" starts with that prefix
        // too, and it would pass although it is the boundary itself.
        if (!folder.startsWith(prefix) || folder.size() == prefix.size())
            return fail(ModelPackError::unsafeRelativePath(QStringLiteral("pack-storage-root")));
        const QString remainder = folder.mid(prefix.size());
        auto valid = validatedRelativePath(remainder);
        if (!valid)
            return fail(valid.error());
        // A check must not create anything, so a missing boundary comes back as a null pointer.
        auto boundary = openedBoundary(false);
        if (!boundary) {
            if (boundary.error().kind == SafeFileError::Kind::symbolicLink)
                return fail(ModelPackError::unsafeRelativePath(remainder));
            return fail(boundary.error());
        }
        if (!*boundary)
            continue; // nothing exists below a missing boundary
        auto item = itemStatus(**boundary, remainder);
        if (!item) {
            if (item.error().kind == SafeFileError::Kind::symbolicLink)
                return fail(ModelPackError::unsafeRelativePath(remainder));
            return fail(item.error());
        }
        if (item->has_value() && (*item)->type == FileType::symbolicLink)
            return fail(ModelPackError::unsafeRelativePath(remainder));
    }
    return success();
}

Result<SafeDirectory, SafeFileError> PackContainment::openFolder(const QString& path, bool create) const
{
    if (m_boundary) {
        auto boundary = openedBoundary(create);
        if (!boundary)
            return boundary.failure();
        if (!*boundary)
            return fail(SafeFileError{SafeFileError::Kind::notFound, *m_boundary, 0});
        return (*boundary)->openDirectory(belowBoundary(path), create);
    }
    // With `create` set there is no look at the path here; prepareRoot() has already made it
    // through openExistingRoot().
    if (!create) {
        if (auto identity = fileIdentity(path); !identity)
            return identity.failure();
    }
    return SafeDirectory::openRoot(path, create);
}

Result<QString, ModelPackStoreError> PackContainment::containedPath(Root root, const QString& relativePath) const
{
    auto valid = validatedRelativePath(relativePath);
    if (!valid)
        return fail(valid.error());
    auto base = openExistingRoot(root, relativePath);
    if (!base)
        return base.failure();
    // With no root folder, no link can exist below it, so the validated text is enough.
    if (!base->has_value())
        return *valid;
    auto item = itemStatus(**base, *valid);
    if (!item) {
        if (item.error().kind == SafeFileError::Kind::symbolicLink)
            return fail(ModelPackError::unsafeRelativePath(relativePath));
        return fail(item.error());
    }
    // itemStatus() can show a link in two ways, as an error or as the item's type; both are
    // refused.
    if (item->has_value() && (*item)->type == FileType::symbolicLink)
        return fail(ModelPackError::unsafeRelativePath(relativePath));
    return *valid;
}

Result<std::optional<SafeDirectory>, ModelPackStoreError> PackContainment::openExistingRoot(Root root,
                                                                                            const QString& label) const
{
    auto type = typeAt(folder(root));
    if (!type)
        return fail(type.error());
    if (!type->has_value())
        return std::optional<SafeDirectory>();
    if (**type != FileType::directory)
        return fail(ModelPackError::unsafeRelativePath(label));
    auto opened = openFolder(folder(root), false);
    if (!opened) {
        // The folder can vanish between typeAt() and the opening; that counts as absent, just as
        // if typeAt() had found nothing.
        if (opened.error().kind == SafeFileError::Kind::notFound)
            return std::optional<SafeDirectory>();
        if (opened.error().kind == SafeFileError::Kind::symbolicLink)
            return fail(ModelPackError::unsafeRelativePath(label));
        return fail(opened.error());
    }
    return std::optional<SafeDirectory>(std::move(*opened));
}

Result<SafeDirectory, ModelPackStoreError> PackContainment::prepareRoot(Root root) const
{
    // Comes first because openFolder() cuts the path with belowBoundary(), which takes for granted
    // that the folder is inside.
    if (auto inside = checkStorageBoundary(); !inside)
        return inside.failure();
    auto existing = openExistingRoot(root, label(root));
    if (!existing)
        return existing.failure();
    if (existing->has_value())
        return std::move(**existing);
    // Nothing was at the path a moment ago, but a link or a plain file may have appeared since, so
    // both are refused again under the root's label.
    auto created = openFolder(folder(root), true);
    if (!created) {
        if (created.error().kind == SafeFileError::Kind::symbolicLink
            || created.error().kind == SafeFileError::Kind::notDirectory)
            return fail(ModelPackError::unsafeRelativePath(label(root)));
        return fail(created.error());
    }
    return std::move(*created);
}

Result<QString, ModelPackStoreError> PackContainment::receiptFileName(const ModelPackManifest& manifest) const
{
    if (auto inside = checkStorageBoundary(); !inside)
        return inside.failure();
    // The file name is built from the identifier, so this has to hold before fileName() is used in
    // a path.
    if (!isPathSafeIdentifier(manifest.id))
        return fail(ModelPackError::invalidManifest(QStringLiteral("unsafe receipt identifier")));
    return containedPath(Root::receipt, ModelPackReceipt::fileName(manifest.id));
}

Result<std::optional<ModelPackReceipt>, ModelPackStoreError> PackContainment::readReceipt(
    const ModelPackManifest& manifest) const
{
    auto name = receiptFileName(manifest);
    if (!name)
        return name.failure();
    // The receipt's name serves as the label, so a refused receipt folder is reported under it.
    auto folder = openExistingRoot(Root::receipt, *name);
    if (!folder)
        return folder.failure();
    if (!folder->has_value())
        return std::optional<ModelPackReceipt>();
    auto receipt = ModelPackReceipt::read(**folder, manifest.id);
    if (!receipt) {
        // Absence alone means "no receipt". A receipt that cannot be read or parsed stays an
        // error, so a damaged one is not mistaken for a pack that was never installed.
        const auto* file = std::get_if<SafeFileError>(&receipt.error());
        if (file && file->kind == SafeFileError::Kind::notFound)
            return std::optional<ModelPackReceipt>();
        return fail(ModelPackStoreError::from(receipt.error()));
    }
    return std::optional<ModelPackReceipt>(std::move(*receipt));
}

Status<ModelPackStoreError> PackContainment::writeReceipt(const ModelPackReceipt& receipt,
                                                          const ModelPackManifest& manifest) const
{
    // The folder is made first so that the name check below walks a folder that exists. The name
    // itself is not passed to write(), so `receipt` and `manifest` must belong to the same pack.
    auto folder = prepareRoot(Root::receipt);
    if (!folder)
        return folder.failure();
    if (auto name = receiptFileName(manifest); !name)
        return name.failure();
    if (auto written = receipt.write(*folder); !written)
        return fail(ModelPackStoreError::from(written.error()));
    return success();
}

} // namespace lumavoce
