#include "reader/presentation/fine.h"
#include "services/updates/update.h"
