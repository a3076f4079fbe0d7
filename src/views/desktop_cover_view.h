#pragma once

#include "foundation/cancellation.h"
#include "foundation/generation.h"

#include <QImage>
#include <QUrl>
#include <QUuid>
#include <QWidget>

namespace lumavoce {

class CoverSource;

// What a cover view reads of a book record.
struct CoverBook {
    QUuid id;
    qint64 fileSizeBytes = 0;
    QString filePath;
    QString displayName;

    bool operator==(const CoverBook&) const = default;
};

// The sizes of the placeholder's parts for a view width, in device-independent pixels.
struct CoverPlaceholderMetrics {
    double symbolSize = 0;
    double titleSize = 0;
    bool showsTitle = false;

    static CoverPlaceholderMetrics forWidth(double width);
};

// Shows a book's cover scaled to fit, or a book-like placeholder (a gradient, the book's kind
// as a symbol and its title) until the cover is there or when the book has none. The cover is
// asked of the source when the view is shown and whenever the book changes; changing the book
// cancels the running request and a late answer is dropped.
class DesktopCoverView final : public QWidget {
    Q_OBJECT

public:
    static constexpr double cornerRadius = 5;
    static constexpr double spineWidth = 5;

    // `source` must outlive the view; null means the shared loader.
    explicit DesktopCoverView(CoverSource* source = nullptr, QWidget* parent = nullptr);
    ~DesktopCoverView() override;

    void setBook(const CoverBook& book, const QUrl& url);
    const CoverBook& book() const { return m_book; }
    bool hasImage() const { return !m_image.isNull(); }
    // The symbol the placeholder shows: "page-text" for a ".pdf" path, else "book-closed".
    static QString placeholderSymbol(const QString& filePath);

    // Paints a cover (or the placeholder when `image` is null) into `rect`; shared with the
    // shelf's cards, which paint covers without a widget per card.
    static void paintCover(QPainter& painter, const QRectF& rect, const QImage& image, const CoverBook& book);

Q_SIGNALS:
    // The cover arrived (or the book turned out to have none).
    void coverLoaded();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void startLoad();

    CoverSource* m_source;
    CoverBook m_book;
    QUrl m_url;
    QImage m_image;
    CancellationToken m_loadToken;
    Generation m_generation;
    bool m_loadStarted = false;
};

} // namespace lumavoce
