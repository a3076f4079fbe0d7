#include "app/desktop_session.h"
