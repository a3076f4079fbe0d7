#include "planning/model/reading_plan.h"
#include "foundation/result.h"
