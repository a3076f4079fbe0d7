#pragma once

// What the continuous page reports, in one place: the inputs of its rows, its rows coming and
// going, their frames and laid-out lines, selections, the user's scroll intent and the actions of
// a row's menu and click. The page holds a plain pointer to it; whoever implements it unhooks
// itself before it or the page is destroyed. GUI thread only.

#include "platform/text/text_range.h"
#include "views/reader/desktop_selectable_text.h"
#include "views/reader/follow_controller.h"

#include <QRectF>
#include <QString>

namespace lumavoce {

class ReaderPageEvents {
public:
    // What a row shows; asked whenever a row is made or refreshed.
    virtual DesktopTextViewInput rowInput(const ReaderBlock& block) const = 0;
    virtual void rowCreated(const QString& blockID) = 0;
    virtual void rowDisappeared(const QString& blockID) = 0;
    virtual void framesChanged(const DesktopReaderFrames& frames) = 0;
    virtual void viewportHeightChanged(double height) = 0;
    virtual void lineLaidOut(const QString& blockID, TextRange range, QRectF rect) = 0;
    virtual void selectionChanged(const QString& blockID, bool selecting) = 0;
    // Scroll intent: any wheel event over the page, a deliberate scroll (wheel gesture, scroll
    // bar, keys), any other mouse or key press in the window, the "Return to audio" button.
    virtual void wheelScrolled() = 0;
    virtual void intentionalScroll() = 0;
    virtual void otherInput() = 0;
    virtual void returnToAudio() = 0;
    // A row's menu and click, with the range of the row's text they act on.
    virtual void highlightRequested(const QString& blockID, TextRange selection) = 0;
    virtual void removeHighlightRequested(const QString& blockID, TextRange selection) = 0;
    virtual void listenRequested(const QString& blockID) = 0;

protected:
    ~ReaderPageEvents() = default;
};

} // namespace lumavoce
