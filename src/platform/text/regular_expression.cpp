#include "platform/text/case_mapping.h"
#include "platform/text/control_characters.h"
#include "platform/text/graphemes.h"
#include "platform/text/normalization.h"
#include "platform/text/number_spellout.h"
#include "platform/text/percent_decoding.h"
#include "platform/text/regular_expression.h"
#include "platform/text/text_range.h"
#include "platform/text/text_search.h"
#include "platform/text/unicode_properties.h"
#include "platform/text/whitespace.h"

namespace lumavoce {}
