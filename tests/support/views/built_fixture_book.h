#pragma once

// The fixture book made the way the application makes a book: a generated EPUB (title,
// subtitle, chapter headings, body paragraphs with coloured words, a list, a paragraph holding
// markup characters and an ornament line that is not read), extracted, planned and built into a
// presentation by the real extractor, planner and presentation builder, so the plan, its pages
// and the presentation agree because the pipeline made them. Latin script only. At least
// `blockCount` blocks.

#include "support/views/fixture_book.h"

#include <QByteArray>

namespace lumavoce::testing {

// The EPUB's bytes, for tests that import or extract it themselves.
QByteArray fixtureBookEPUB(int blockCount = 24);

// Fails the calling test (and returns an empty book) when a step of the pipeline refuses it.
FixtureBook makeBuiltFixtureBook(int blockCount = 24);

} // namespace lumavoce::testing
