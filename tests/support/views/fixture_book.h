#pragma once

// A small book for view tests and screenshots whose plan, pages and presentation agree by
// construction: a title, a subtitle, chapters with headings, body paragraphs (some with colour
// runs, one holding markup characters), a list and a silent ornament block, all Latin script.
// `blockCount` asks for at least that many blocks (300 and 5000 make the long variants).

#include "planning/model/reading_plan.h"
#include "reader/presentation/reader_presentation.h"
#include "views/toolkit/store_model.h"

#include <QStringList>

#include <memory>

namespace lumavoce {

struct FixtureBook {
    ActiveBook book;
    ReadingPlan plan;
    std::shared_ptr<const ReaderPresentation> presentation;
};

FixtureBook makeFixtureBook(int blockCount = 24);

// The sentences the fixture's body paragraphs are made of (shared with its built variant).
const QStringList& fixtureSentences();

} // namespace lumavoce
