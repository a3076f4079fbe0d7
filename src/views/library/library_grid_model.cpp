#include "views/library/library_grid_model.h"

#include "library/covers/desktop_cover_loader.h"
#include "library/model/document_record.h"
#include "views/library/book_card_rules.h"
#include "views/library/library_screen_store.h"

#include <QCoreApplication>

namespace lumavoce {

namespace {

QCoro::Task<void> fetchCardCover(QPointer<LibraryGridModel> model, CoverSource* source, QUuid id, QUrl url, qint64 size,
                                 CancellationToken token, std::function<void(const std::optional<QByteArray>&)> apply)
{
    // Named before co_await: g++ 12 mishandles temporaries inside co_await expressions.
    auto load = source->loadCover(id, url, size, token);
    std::optional<QByteArray> bytes = co_await load;
    if (token.isCancelled() || !model)
        co_return;
    apply(bytes);
}

} // namespace

LibraryGridModel::LibraryGridModel(LibraryScreenStore& store, CoverSource* covers, QObject* parent)
    : QAbstractListModel(parent)
    , m_store(store)
    , m_covers(covers ? covers : &DesktopCoverLoader::shared())
{
}

LibraryGridModel::~LibraryGridModel()
{
    for (const CancellationToken& token : std::as_const(m_requests))
        token.cancel();
}

void LibraryGridModel::setRecords(const QList<DocumentRecord*>& records)
{
    if (records == m_records)
        return;
    beginResetModel();
    m_records = records;
    // Requests for books that left the shelf are dropped.
    QSet<QUuid> present;
    for (DocumentRecord* record : records)
        present.insert(record->id());
    for (auto it = m_requests.begin(); it != m_requests.end();) {
        if (!present.contains(it.key())) {
            it.value().cancel();
            it = m_requests.erase(it);
        } else {
            ++it;
        }
    }
    endResetModel();
}

DocumentRecord* LibraryGridModel::recordAt(int row) const
{
    return row >= 0 && row < m_records.size() ? m_records[row] : nullptr;
}

int LibraryGridModel::rowOf(const QUuid& id) const
{
    for (int row = 0; row < m_records.size(); ++row)
        if (m_records[row]->id() == id)
            return row;
    return -1;
}

int LibraryGridModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_records.size());
}

Qt::ItemFlags LibraryGridModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled;
}

QVariant LibraryGridModel::data(const QModelIndex& index, int role) const
{
    DocumentRecord* record = recordAt(index.row());
    if (!record)
        return {};
    switch (role) {
    case RecordRole:
        return QVariant::fromValue(static_cast<QObject*>(record));
    case IDRole:
        return record->id();
    case Qt::DisplayRole:
    case TitleRole:
        return record->displayName();
    case SubtitleRole:
        return DesktopLibraryBookCard::subtitle(*record);
    case FilePathRole:
        return record->filePath();
    case Qt::ToolTipRole:
        return QCoreApplication::translate("LibraryGrid", "Click to read. Double-click to listen. Drag to reorder.");
    case Qt::AccessibleTextRole:
        return record->displayName() + QStringLiteral(", ") + DesktopLibraryBookCard::subtitle(*record);
    case CoverRole:
        if (const QImage* image = m_images.object(record->id()))
            return *image;
        return QImage();
    default:
        return {};
    }
}

void LibraryGridModel::requestCover(int row) const
{
    DocumentRecord* record = recordAt(row);
    if (!record)
        return;
    const QUuid id = record->id();
    if (m_images.contains(id) || m_requests.contains(id) || m_coverless.contains(id))
        return;
    CancellationToken token;
    m_requests.insert(id, token);
    const ManagedDocument managed = m_store.managedFile(*record);
    auto* self = const_cast<LibraryGridModel*>(this);
    QPointer<LibraryGridModel> guard(self);
    [[maybe_unused]] auto detached = fetchCardCover(guard, m_covers, id, managed.localURL, record->fileSizeBytes(),
                                                    token, [guard, id](const std::optional<QByteArray>& bytes) {
                                                        if (guard)
                                                            guard->coverArrived(id, bytes);
                                                    });
}

void LibraryGridModel::coverArrived(const QUuid& id, const std::optional<QByteArray>& bytes)
{
    m_requests.remove(id);
    QImage image = bytes ? QImage::fromData(*bytes, "png") : QImage();
    if (image.isNull()) {
        m_coverless.insert(id);
        return;
    }
    m_images.insert(id, new QImage(std::move(image)));
    const int row = rowOf(id);
    if (row >= 0)
        Q_EMIT dataChanged(index(row), index(row), {CoverRole});
}

} // namespace lumavoce
