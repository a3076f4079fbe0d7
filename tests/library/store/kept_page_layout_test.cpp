#include "reading_fixture.h"

#include "reader/builder/pdf_layout_cache.h"

#include <sys/stat.h>

namespace lumavoce {
namespace {

class KeptPageLayout : public testing::ReadingStore {
protected:
    QString layoutPath(const QUuid& id) const { return m_root + u'/' + pdfLayoutCacheFileName(id); }

    // The layout file's inode: a rewrite replaces the file.
    static std::optional<ino_t> inodeOf(const QString& path)
    {
        struct stat status { };
        if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
            return std::nullopt;
        return status.st_ino;
    }

    DocumentRecord* recordOf(const QUuid& id)
    {
        for (DocumentRecord* record : store().documents())
            if (record->id() == id)
                return record;
        return nullptr;
    }
};

TEST_F(KeptPageLayout, ABookWithoutOneOpensFromItsPagesKeepsTheLayoutAndNextTimeOpensFromIt)
{
    // As a book imported before layouts were kept: a copy, no plan, no layout.
    DocumentRecord* record = addPDFBook(QStringLiteral("Harbour"), 4);
    const QUuid id = record->id();
    ASSERT_FALSE(QFileInfo::exists(layoutPath(id)));
    open(record);
    ASSERT_TRUE(store().readerPresentation());
    const ReaderPresentation fromPages = *store().readerPresentation();
    const std::optional<ino_t> kept = inodeOf(layoutPath(id));
    ASSERT_TRUE(kept);

    // The next run opens it with the same presentation, from the layout as it was kept (a build
    // from the pages would have written it again).
    reopen();
    open(recordOf(id));
    ASSERT_TRUE(store().readerPresentation());
    EXPECT_EQ(*store().readerPresentation(), fromPages);
    EXPECT_EQ(inodeOf(layoutPath(id)), kept);
    EXPECT_EQ(store().message(), std::nullopt);

    // A damaged layout is not read: the pages are, and the layout is kept anew.
    ASSERT_TRUE(writeFile(layoutPath(id), readFile(layoutPath(id)).chopped(2)));
    reopen();
    open(recordOf(id));
    ASSERT_TRUE(store().readerPresentation());
    EXPECT_EQ(*store().readerPresentation(), fromPages);
    auto reread = SafeDirectory::openRoot(m_root);
    ASSERT_TRUE(reread);
    EXPECT_TRUE(readPDFLayoutCache(*reread, id));
}

TEST_F(KeptPageLayout, RemovingABookOrClearingTheCachesDeletesItsLayout)
{
    DocumentRecord* first = addPDFBook(QStringLiteral("First"));
    DocumentRecord* second = addPDFBook(QStringLiteral("Second"));
    const QUuid firstID = first->id();
    const QUuid secondID = second->id();
    open(first);
    open(second);
    ASSERT_TRUE(QFileInfo::exists(layoutPath(firstID)));
    ASSERT_TRUE(QFileInfo::exists(layoutPath(secondID)));

    store().removeDocument(first);
    EXPECT_EQ(store().message(), std::nullopt);
    EXPECT_FALSE(QFileInfo::exists(layoutPath(firstID)));
    EXPECT_TRUE(QFileInfo::exists(layoutPath(secondID)));

    store().resetReadingHistory();
    EXPECT_EQ(store().message()->left(22), QStringLiteral("Reading caches and all"));
    EXPECT_FALSE(QFileInfo::exists(layoutPath(secondID)));
    EXPECT_TRUE(QFileInfo::exists(managedPath(*recordOf(secondID))));
}

} // namespace
} // namespace lumavoce
