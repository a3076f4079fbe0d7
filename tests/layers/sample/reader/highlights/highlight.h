#include "reader/presentation/fine.h"
#include "app/updates/update.h"
