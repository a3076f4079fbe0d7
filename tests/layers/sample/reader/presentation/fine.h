#include "reader/highlights/highlight.h"
#include "documents/colors/reader_text_color.h"
#include "packs/manifest/model_pack_manifest.h"
