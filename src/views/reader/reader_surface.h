#pragma once

// What the reader's session asks of the page it shows through: the presentation and text size,
// the follow controller's scroll commands, fresh inputs for its rows, the spoken-block marker and
// the "Return to audio" button.
// The page implements it; tests record it. GUI thread only.

#include "reader/presentation/reader_presentation.h"
#include "views/reader/follow_controller.h"

#include <QString>

#include <memory>
#include <optional>

namespace lumavoce {

class ReaderSurface : public FollowScroller {
public:
    virtual void setPresentation(std::shared_ptr<const ReaderPresentation> presentation) = 0;
    // The rows' base text size.
    virtual void setFontSize(double fontSize) = 0;
    // Re-asks the inputs of every live row, or of one (nothing when it has no row).
    virtual void refreshRows() = 0;
    virtual void refreshRow(const QString& blockID) = 0;
    virtual bool hasRow(const QString& blockID) const = 0;
    virtual void setSpokenBlockID(const std::optional<QString>& blockID) = 0;
    virtual void setReturnToAudioVisible(bool visible) = 0;
};

} // namespace lumavoce
