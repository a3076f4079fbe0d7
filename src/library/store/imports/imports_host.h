#pragma once

// What the imports ask of the store that holds them beyond what every part does: the message as
// it stands, and removing a book (starter books take the pinned samples out).
//
// Threads: GUI thread only.

#include "library/store/imports/store_host.h"

namespace lumavoce {

class ImportsHost : public StoreHost {
public:
    virtual const std::optional<QString>& message() const = 0;
    virtual void removeDocument(DocumentRecord* document) = 0;

protected:
    ~ImportsHost() = default;
};

} // namespace lumavoce
