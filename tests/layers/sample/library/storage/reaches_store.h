#include "library/store/app_store.h"
