#include "documents/epub/epub_linked_stylesheets.h"

#include "documents/epub/xml/epub_resource_path.h"
#include "foundation/utf8_text.h"

namespace lumavoce {

namespace {

const QString cssMediaType = QStringLiteral("text/css");

} // namespace

EPUBLinkedStylesheets::EPUBLinkedStylesheets(const EPUBZIPArchive& archive, const ManifestByPath& manifestByPath)
    : m_archive(archive)
    , m_manifestByPath(manifestByPath)
{
}

EPUBStylesheetLoader EPUBLinkedStylesheets::loaderFor(const QString& documentPath,
                                                      const EPUBCancellationCheck& isCancelled)
{
    // Shared by the loader's copies: the reader may copy the function it is given.
    auto budget = std::make_shared<qint64>(budgetPerDocument);
    return [this, documentPath, isCancelled, budget](const QString& href) -> std::optional<QString> {
        const auto resolved = resolveResourcePath(href, documentPath);
        if (!resolved || resolved->fragment)
            return std::nullopt;
        const EPUBManifestItem* sheet = m_manifestByPath.value(resolved->path);
        if (!sheet || sheet->mediaType != cssMediaType)
            return std::nullopt;
        const auto entry = m_archive.entry(sheet->path);
        if (!entry || entry->isDirectory || entry->uncompressedSize > maximumSheetBytes)
            return std::nullopt;
        if (entry->uncompressedSize > *budget)
            return std::nullopt;
        *budget -= entry->uncompressedSize;
        return text(*sheet, isCancelled);
    };
}

std::optional<QString> EPUBLinkedStylesheets::text(const EPUBManifestItem& sheet,
                                                   const EPUBCancellationCheck& isCancelled)
{
    if (const auto known = m_textByPath.constFind(sheet.path); known != m_textByPath.constEnd())
        return *known;
    const auto bytes = m_archive.data(sheet.path, isCancelled);
    if (!bytes)
        return std::nullopt; // not kept: a cancelled read says nothing about the sheet
    std::optional<QString> text = strictUTF8(*bytes);
    const qint64 units = text ? text->size() : 0;
    if (m_keptUnits + units <= EPUBStylesheetCache::maximumSheetUTF16Units) {
        m_keptUnits += units;
        m_textByPath.insert(sheet.path, text);
    }
    return text;
}

void EPUBLinkedStylesheetsPool::GiveBack::operator()(EPUBLinkedStylesheets* stylesheets) const
{
    std::unique_ptr<EPUBLinkedStylesheets> returned(stylesheets);
    const std::lock_guard lock(pool->m_mutex);
    pool->m_idle.push_back(std::move(returned));
}

EPUBLinkedStylesheetsPool::EPUBLinkedStylesheetsPool(const EPUBZIPArchive& archive, const EPUBPackage& package)
    : m_archive(archive)
{
    m_manifestByPath.reserve(package.manifest.size());
    for (const EPUBManifestItem& item : package.manifest)
        m_manifestByPath.insert(item.path, &item);
}

EPUBLinkedStylesheetsPool::Loan EPUBLinkedStylesheetsPool::borrow()
{
    std::unique_ptr<EPUBLinkedStylesheets> taken;
    {
        const std::lock_guard lock(m_mutex);
        if (!m_idle.empty()) {
            taken = std::move(m_idle.back());
            m_idle.pop_back();
        }
    }
    if (!taken)
        taken = std::make_unique<EPUBLinkedStylesheets>(m_archive, m_manifestByPath);
    return Loan(taken.release(), GiveBack{this});
}

} // namespace lumavoce
