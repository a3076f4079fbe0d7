#pragma once

// What the store hands its start-up repairs: its data folder, records and local inbox, the
// starter books' titles, and the services' inbox file calls and clock.

#include "library/maintenance/start_up_repair.h"

namespace lumavoce {

class AppStore;
class StoreServices;

// Read once the store's records are loaded; the services outlive the value.
LibraryAtStartUp libraryAtStartUp(const AppStore& store, StoreServices& services);

} // namespace lumavoce
