#include "planning/text/footnote_markers.h"

#include <gtest/gtest.h>

namespace lumavoce {
namespace {

// A page whose text ends with the given notes, each a footnote of its own.
SourcePage pageWithNotes(const QString& body, const QStringList& notes)
{
    SourcePage page;
    page.canonicalText = body;
    SourceRanges ranges;
    for (const QString& note : notes) {
        page.canonicalText += u'\n';
        ranges.append(SourceRange{page.canonicalText.size(), note.size()});
        page.canonicalText += note;
    }
    if (!ranges.isEmpty())
        page.footnoteRanges = ranges;
    return page;
}

QStringList markersOf(const SourcePage& page)
{
    QStringList texts;
    for (const SourceRange& range : footnoteMarkerRanges(page))
        texts << page.canonicalText.mid(range.location, range.length);
    return texts;
}

TEST(FootnoteMarkersTest, NumbersGluedToTheTextThatMatchTheNotes)
{
    const QString note1 = u"1 A modem turns signals into sound."_qs;
    struct Case {
        const char* name;
        QString body;
        QStringList notes;
        QStringList markers;
    };
    const Case cases[] = {
        {"after a full stop", u"over a modem.1 Nobody"_qs, {note1}, {u"1"_qs}},
        {"after a word", u"the modem1 hums"_qs, {note1}, {u"1"_qs}},
        {"at the end of the text", u"over a modem.1"_qs, {note1}, {u"1"_qs}},
        {"superscript marker", u"a modem\u00b9 hums"_qs, {note1}, {u"\u00b9"_qs}},
        {"superscript note", u"a modem.1 hums"_qs, {u"\u00b9 A modem turns signals into sound."_qs}, {u"1"_qs}},
        {"note numbered with a full stop", u"a modem,12 hums"_qs, {u"12. A modem hums."_qs}, {u"12"_qs}},
        {"asterisk", u"a modem* hums"_qs, {u"* A modem turns signals."_qs}, {u"*"_qs}},
        {"two markers", u"one.1 two,2 three"_qs, {note1, u"2 Another note here."_qs}, {u"1"_qs, u"2"_qs}},
        {"no note of that number", u"over a modem.2 Nobody"_qs, {note1}, {}},
        {"no footnotes on the page", u"over a modem.1 Nobody"_qs, {}, {}},
        {"a number after a space", u"chapter 1 begins"_qs, {note1}, {}},
        {"a decimal", u"costs 3.1 dollars, or 0,1"_qs, {note1}, {}},
        {"a number followed by letters", u"the 1st and H1N1 and a1b"_qs, {note1}, {}},
        {"a longer number", u"the year1990 came"_qs, {u"1990 Notes."_qs}, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(markersOf(pageWithNotes(c.body, c.notes)), c.markers) << c.name;
}

} // namespace
} // namespace lumavoce
