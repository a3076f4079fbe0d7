#include "app/wiring/store_adapter.h"
