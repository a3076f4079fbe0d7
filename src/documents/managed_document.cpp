/*
 * Works out a managed copy's kind from its URL on each call, ignoring case, and hashes the same
 * five fields that the defaulted equality compares.
 */
#include "documents/managed_document.h"

namespace lumavoce {

QString pathExtension(const QUrl& url)
{
    const QString name = url.fileName(QUrl::FullyDecoded);
    const qsizetype dot = name.lastIndexOf(u'.');
    // No dot gives -1 and a leading one 0, so "book" and ".pdf" have no extension, while "a.b.PDF"
    // gives "PDF".
    if (dot <= 0)
        return {};
    return name.mid(dot + 1);
}

ManagedDocumentKind ManagedDocument::kind() const
{
    const QString extension = pathExtension(localURL).toLower();
    if (extension == u"pdf")
        return ManagedDocumentKind::pdf;
    if (extension == u"epub")
        return ManagedDocumentKind::epub;
    return ManagedDocumentKind::other;
}

size_t qHash(const ManagedDocument& document, size_t seed) noexcept
{
    return qHashMulti(seed, document.id, document.displayName, document.localURL, document.importedAt,
                      document.fileSizeBytes);
}

} // namespace lumavoce
