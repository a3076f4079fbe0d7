#include "platform/crypto/sha256_engine.h"
