#pragma once

// The errors of the English phonemizer and its neural speller: one type for the whole process,
// declared below the speech engines that classify it.

#include "speech/kokoro/native_english_phonemizer_error.h"
