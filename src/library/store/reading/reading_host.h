#pragma once

// What the reading of the open book asks of the store that holds it beyond what every part does:
// whether the reader shows, the appearance, and letting the import queue go on once the opening
// has freed the store's task.
//
// Threads: GUI thread only.

#include "library/appearance/app_appearance.h"
#include "library/store/imports/store_host.h"

namespace lumavoce {

class ReadingHost : public StoreHost {
public:
    virtual void setShowsReader(bool value) = 0;
    virtual AppAppearance appearance() const = 0;
    // Lets the import queue go on once the store's task is free again.
    virtual void runNextImportBatch() = 0;

protected:
    ~ReadingHost() = default;
};

} // namespace lumavoce
