#pragma once

// Page events that count the rows made and gone and the viewport heights reported; rows show
// their block plainly at `fontSize`.

#include "views/reader/reader_page_events.h"

#include <QHash>
#include <QList>

namespace lumavoce {

struct RecordingPageEvents final : ReaderPageEvents {
    DesktopTextViewInput rowInput(const ReaderBlock& block) const override
    {
        return DesktopTextViewInput{block, fontSize, {}, {}, false, false, {}};
    }
    void rowCreated(const QString& blockID) override { ++created[blockID]; }
    void rowDisappeared(const QString& blockID) override { ++disappeared[blockID]; }
    void framesChanged(const DesktopReaderFrames&) override { }
    void viewportHeightChanged(double height) override { viewportHeights << height; }
    void lineLaidOut(const QString&, TextRange, QRectF) override { }
    void selectionChanged(const QString&, bool) override { }
    void wheelScrolled() override { }
    void intentionalScroll() override { }
    void otherInput() override { }
    void returnToAudio() override { }
    void highlightRequested(const QString&, TextRange) override { }
    void removeHighlightRequested(const QString&, TextRange) override { }
    void listenRequested(const QString&) override { }

    double fontSize = 20;
    QHash<QString, int> created;
    QHash<QString, int> disappeared;
    QList<double> viewportHeights;
};

} // namespace lumavoce
