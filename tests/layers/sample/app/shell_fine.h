#include "app/wiring/store_adapter.h"
#include "services/notifications/centre.h"
#include "views/toolkit/model.h"
