// The cover view at three widths with real covers (through the shared loader) and with the
// PDF and EPUB placeholders.

#include "shot_fixtures.h"
#include "shot_registry.h"

#include "views/desktop_cover_view.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QUuid>
#include <QVBoxLayout>

namespace lumavoce::shots {

namespace {

struct CoverCase {
    const char* state;
    bool pdf;
    bool withCover;
};

std::unique_ptr<QWidget> coverRow(const ShotEnvironment& environment, const CoverCase& cover)
{
    auto window = std::make_unique<QWidget>();
    auto* row = new QHBoxLayout(window.get());
    row->setContentsMargins(24, 24, 24, 24);
    row->setSpacing(24);
    const QString folder = environment.scratchDir + QStringLiteral("/covers");
    const QString title = QStringLiteral("The Lighthouse Keeper's Daughter");
    for (const int width : {80, 170, 400}) {
        const QUuid id = QUuid::createUuid();
        QUrl url;
        if (cover.withCover && cover.pdf)
            url = writePDFBook(folder, id, QStringLiteral("Harbour Lights"), QColor(0x1f, 0x4e, 0x79));
        else if (cover.withCover)
            url = writeEPUBBook(folder, id, title,
                                paintedCover(QSize(800, 1200), QColor(0x8a, 0x3b, 0x2f), QStringLiteral("Orchard")));
        else
            url = QUrl::fromLocalFile(folder + QStringLiteral("/missing-") + id.toString(QUuid::WithoutBraces)
                                      + (cover.pdf ? QStringLiteral(".pdf") : QStringLiteral(".epub")));
        auto* column = new QVBoxLayout;
        column->setSpacing(8);
        auto* view = new DesktopCoverView;
        view->setFixedSize(width, width * 3 / 2);
        const CoverBook book{id, cover.withCover ? fileSize(url) : 1000, url.toLocalFile(), title};
        view->setBook(book, url);
        column->addWidget(view);
        auto* label = new QLabel(QStringLiteral("%1 pt").arg(width));
        column->addWidget(label, 0, Qt::AlignHCenter);
        column->addStretch();
        row->addLayout(column);
    }
    row->addStretch();
    return window;
}

void addCoverShots(ShotRegistry& registry)
{
    static const CoverCase cases[] = {
        {"pdf-cover", true, true},
        {"epub-cover", false, true},
        {"pdf-placeholder", true, false},
        {"epub-placeholder", false, false},
    };
    for (const CoverCase& cover : cases) {
        Shot shot;
        shot.screen = QStringLiteral("cover-view");
        shot.state = QLatin1String(cover.state);
        shot.size = QSize(770, 680);
        shot.build = [cover](const ShotEnvironment& environment) { return coverRow(environment, cover); };
        shot.settleMilliseconds = 600;
        registry.add(std::move(shot));
    }
}

const ShotGroup coverShots("covers", addCoverShots);

} // namespace

} // namespace lumavoce::shots
