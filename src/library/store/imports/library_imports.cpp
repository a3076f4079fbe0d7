/*
 * Constructs the imports object and publishes its two observable values, progress and results.
 */
#include "library/store/imports/library_imports.h"

namespace lumavoce {

LibraryImports::LibraryImports(ImportsHost& host, ImportServices& services, Parts parts, QObject* parent)
    : QObject(parent)
    , m_host(host)
    , m_services(services)
    , m_parts(std::move(parts))
{
}

LibraryImports::~LibraryImports() = default;

void LibraryImports::setProgress(const std::optional<DocumentImportProgress>& value)
{
    if (m_progress == value)
        return;
    // Stored before the signal goes out, so a slot that reads progress() sees the new value;
    // setResults() keeps the same order.
    m_progress = value;
    Q_EMIT progressChanged();
}

void LibraryImports::setResults(const QList<DocumentImportResult>& value)
{
    if (m_results == value)
        return;
    m_results = value;
    Q_EMIT resultsChanged();
}

} // namespace lumavoce
