#include "speech/engine/tts_engine.h"
