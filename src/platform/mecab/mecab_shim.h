#pragma once

// A small C interface over MeCab for the Japanese front end.
//
// A handle owns one MeCab tagger opened on a dictionary folder; it is accepted only when exactly
// one UTF-8 dictionary of format version 102 is loaded. Analysis turns a UTF-8 text into a
// compact JSON array of token objects with the keys, in order, "surface", "pron" (feature field
// 9), "kana" (feature field 17), "charType", "unknown", "startUTF8" and "lengthUTF8"; offsets are
// bytes into the analysed text.
//
// Every failure is a null result with nothing left allocated; no function throws.
// Ownership: a handle is released with mecab_shim_destroy, a result with mecab_shim_free (in
// either order). Threads: a handle is used by one caller at a time (analysis overwrites the
// tagger's node list); different handles are independent.

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct mecab_shim mecab_shim;

// Opens a tagger on the absolute dictionary folder `dictionaryFolder` (at most 4096 bytes).
mecab_shim* mecab_shim_create(const char* dictionaryFolder);
// Deletes the tagger and the handle; null is ignored.
void mecab_shim_destroy(mecab_shim* handle);
// Analyses `length` bytes (1 to 49152, no NUL) at `text`; a NUL-terminated JSON array, or null.
char* mecab_shim_parse_json(mecab_shim* handle, const char* text, size_t length);
// Releases a result of mecab_shim_parse_json; null is ignored.
void mecab_shim_free(char* json);
// "mecab-0.996-bsd-unidic-2.1.2", in static storage.
const char* mecab_shim_version(void);

#ifdef __cplusplus
}
#endif
