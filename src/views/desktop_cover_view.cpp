#include "views/desktop_cover_view.h"

#include "library/covers/desktop_cover_loader.h"
#include "views/view_symbols.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTextLayout>

#include <algorithm>

namespace lumavoce {

namespace {

constexpr double stackSpacing = 14;
constexpr double stackPadding = 12;
constexpr int maximumTitleLines = 5;

QCoro::Task<void> fetchCover(QPointer<DesktopCoverView> view, CoverSource* source, CoverBook book, QUrl url,
                             CancellationToken token, std::function<void(std::optional<QByteArray>)> apply)
{
    // Named before co_await: g++ 12 mishandles temporaries inside co_await expressions.
    auto load = source->loadCover(book.id, url, book.fileSizeBytes, token);
    std::optional<QByteArray> bytes = co_await load;
    if (token.isCancelled() || !view)
        co_return;
    apply(std::move(bytes));
}

} // namespace

CoverPlaceholderMetrics CoverPlaceholderMetrics::forWidth(double width)
{
    CoverPlaceholderMetrics metrics;
    metrics.symbolSize = std::min(0.2 * width, 34.0);
    metrics.titleSize = std::min(0.09 * width, 17.0);
    metrics.showsTitle = width > 80;
    return metrics;
}

DesktopCoverView::DesktopCoverView(CoverSource* source, QWidget* parent)
    : QWidget(parent)
    , m_source(source ? source : &DesktopCoverLoader::shared())
{
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    setFocusPolicy(Qt::NoFocus);
}

DesktopCoverView::~DesktopCoverView()
{
    m_loadToken.cancel();
}

QString DesktopCoverView::placeholderSymbol(const QString& filePath)
{
    return filePath.endsWith(QLatin1String(".pdf")) ? QStringLiteral("page-text") : QStringLiteral("book-closed");
}

void DesktopCoverView::setBook(const CoverBook& book, const QUrl& url)
{
    const bool newBook = book.id != m_book.id || !m_loadStarted;
    m_book = book;
    m_url = url;
    if (newBook) {
        m_loadToken.cancel();
        m_generation.advance();
        m_image = QImage();
        m_loadStarted = false;
        if (isVisible())
            startLoad();
    }
    update();
}

void DesktopCoverView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!m_loadStarted && !m_book.id.isNull())
        startLoad();
}

void DesktopCoverView::startLoad()
{
    m_loadStarted = true;
    m_loadToken.cancel();
    m_loadToken = CancellationToken();
    const Generation::Ticket ticket = m_generation.advance();
    QPointer<DesktopCoverView> self(this);
    [[maybe_unused]] auto detached =
        fetchCover(self, m_source, m_book, m_url, m_loadToken, [self, ticket](std::optional<QByteArray> bytes) {
            if (!self || !self->m_generation.isCurrent(ticket))
                return;
            self->m_image = bytes ? QImage::fromData(*bytes, "png") : QImage();
            self->update();
            Q_EMIT self->coverLoaded();
        });
}

void DesktopCoverView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paintCover(painter, QRectF(rect()), m_image, m_book);
}

void DesktopCoverView::paintCover(QPainter& painter, const QRectF& rect, const QImage& image, const CoverBook& book)
{
    if (rect.isEmpty())
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (!image.isNull()) {
        const QSizeF fitted = QSizeF(image.size()).scaled(rect.size(), Qt::KeepAspectRatio);
        const QRectF target(rect.center().x() - fitted.width() / 2, rect.center().y() - fitted.height() / 2,
                            fitted.width(), fitted.height());
        QPainterPath clip;
        clip.addRoundedRect(target, cornerRadius, cornerRadius);
        painter.setClipPath(clip);
        painter.drawImage(target, image);
        painter.restore();
        return;
    }

    QPainterPath clip;
    clip.addRoundedRect(rect, cornerRadius, cornerRadius);
    painter.setClipPath(clip);
    QLinearGradient gradient(rect.topLeft(), rect.bottomRight());
    gradient.setColorAt(0, QColor::fromRgbF(0.72f, 0.77f, 0.79f));
    gradient.setColorAt(1, QColor::fromRgbF(0.53f, 0.61f, 0.65f));
    painter.fillRect(rect, gradient);

    const CoverPlaceholderMetrics metrics = CoverPlaceholderMetrics::forWidth(rect.width());
    const QRectF inner = rect.adjusted(stackPadding, stackPadding, -stackPadding, -stackPadding);

    // The title's lines: wrapped at word boundaries, at most five, the last one elided.
    QFont titleFont(QStringLiteral("DejaVu Serif"));
    titleFont.setStyleHint(QFont::Serif);
    titleFont.setWeight(QFont::Medium);
    // Sizes are device-independent pixels; QFont takes fractional sizes only in points.
    const double dpi = painter.device() ? painter.device()->logicalDpiY() : 96.0;
    titleFont.setPointSizeF(std::max(1.0, metrics.titleSize) * 72.0 / dpi);
    std::vector<QString> lines;
    double titleHeight = 0;
    const QFontMetricsF fontMetrics(titleFont, painter.device());
    if (metrics.showsTitle && !book.displayName.trimmed().isEmpty() && inner.width() > 0) {
        QTextLayout layout(book.displayName.simplified(), titleFont);
        QTextOption option(Qt::AlignHCenter);
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        const QString text = layout.text();
        for (int index = 0;; ++index) {
            QTextLine line = layout.createLine();
            if (!line.isValid())
                break;
            line.setLineWidth(inner.width());
            if (index == maximumTitleLines - 1) {
                const QString rest = text.mid(line.textStart());
                lines.push_back(fontMetrics.elidedText(rest, Qt::ElideRight, inner.width()));
                break;
            }
            lines.push_back(text.mid(line.textStart(), line.textLength()).trimmed());
        }
        layout.endLayout();
        titleHeight = double(lines.size()) * fontMetrics.lineSpacing();
    }

    const double stackHeight = metrics.symbolSize + (lines.empty() ? 0 : stackSpacing + titleHeight);
    double y = rect.center().y() - stackHeight / 2;
    const QRectF symbolRect(rect.center().x() - metrics.symbolSize / 2, y, metrics.symbolSize, metrics.symbolSize);
    paintSymbol(painter, placeholderSymbol(book.filePath), symbolRect, Qt::white);
    y += metrics.symbolSize + stackSpacing;
    painter.setFont(titleFont);
    painter.setPen(Qt::white);
    for (const QString& line : lines) {
        painter.drawText(QRectF(inner.left(), y, inner.width(), fontMetrics.lineSpacing()),
                         Qt::AlignHCenter | Qt::AlignTop, line);
        y += fontMetrics.lineSpacing();
    }

    // A book's spine along the leading edge.
    const bool rightToLeft = painter.layoutDirection() == Qt::RightToLeft;
    const QRectF spine(rightToLeft ? rect.right() - spineWidth : rect.left(), rect.top(), spineWidth, rect.height());
    painter.fillRect(spine, QColor::fromRgbF(0, 0, 0, 0.12f));
    painter.restore();
}

} // namespace lumavoce
