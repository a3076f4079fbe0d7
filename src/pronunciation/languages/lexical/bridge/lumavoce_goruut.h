#ifndef LUMAVOCE_GORUUT_H
#define LUMAVOCE_GORUUT_H

/* The lexical bridge: one word of one lexical language to phonemes.
 *
 * LumavoceGoruutWord takes three NUL-terminated UTF-8 strings (the pack's pronunciation folder
 * as an absolute canonical path, the language name such as "Spanish", and the word) and always
 * answers a new NUL-terminated UTF-8 JSON text: {"consumed":..,"normalized":..,"phonemes":..} or
 * {"error":"unsupported pronunciation"}. The caller releases it with LumavoceGoruutFree.
 * Calls may come from any thread; they are serialised on one lock around one cached engine,
 * which LumavoceGoruutRelease drops. */

#ifdef __cplusplus
extern "C" {
#endif

char* LumavoceGoruutWord(const char* root, const char* language, const char* word);
void LumavoceGoruutFree(char* text);
void LumavoceGoruutRelease(void);

#ifdef __cplusplus
}
#endif

#endif
