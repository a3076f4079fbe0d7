#pragma once

#include "foundation/cancellation.h"

#include <QAbstractListModel>
#include <QCache>
#include <QHash>
#include <QImage>
#include <QPointer>
#include <QUuid>

namespace lumavoce {

class CoverSource;
class DocumentRecord;
class LibraryScreenStore;

// The shelf's books as a list model for the grid. A card's cover is asked of the cover source
// the first time the card is painted; decoded covers are kept for recently painted cards only
// (the loader's own cache serves the rest).
class LibraryGridModel final : public QAbstractListModel {
    Q_OBJECT

public:
    enum Role {
        RecordRole = Qt::UserRole + 1, // DocumentRecord* as a QObject pointer
        IDRole,
        TitleRole,
        SubtitleRole,
        CoverRole, // QImage; null while loading or when the book has none
        FilePathRole,
    };
    static constexpr int keptCovers = 160;

    LibraryGridModel(LibraryScreenStore& store, CoverSource* covers, QObject* parent = nullptr);
    ~LibraryGridModel() override;

    void setRecords(const QList<DocumentRecord*>& records);
    const QList<DocumentRecord*>& records() const { return m_records; }
    DocumentRecord* recordAt(int row) const;
    int rowOf(const QUuid& id) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // Asks for a card's cover unless it is kept or already asked for.
    void requestCover(int row) const;

private:
    void coverArrived(const QUuid& id, const std::optional<QByteArray>& bytes);

    LibraryScreenStore& m_store;
    CoverSource* m_covers;
    QList<DocumentRecord*> m_records;
    mutable QCache<QUuid, QImage> m_images{keptCovers};
    // Books whose cover is being asked for, and books known to have none.
    mutable QHash<QUuid, CancellationToken> m_requests;
    mutable QSet<QUuid> m_coverless;
};

} // namespace lumavoce
