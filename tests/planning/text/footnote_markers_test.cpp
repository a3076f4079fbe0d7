/*
 * Pins down which numbers and signs in a page's text count as marks that point to a note. A mark
 * can be backed in two ways: by a note on the same page that opens with that number or sign, or by
 * being printed raised. The tables build a page from a body with its notes or its raised part, run
 * footnoteMarkerRanges through markersOf and compare the text under the returned ranges. Rows that
 * expect an empty list guard the look-alikes, such as decimals, versions and exponents.
 */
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
        // Taken after the line feed and before the note is added, so the range starts on the
        // note's first character. With the body "over a modem.1", 14 units long, the line feed is
        // at 14 and the note starts at 15.
        ranges.append(SourceRange{page.canonicalText.size(), note.size()});
        page.canonicalText += note;
    }
    if (!ranges.isEmpty())
        page.footnoteRanges = ranges;
    return page;
}

// The texts come back in the order of the ranges, so a row with two markers checks their order
// too. The offsets themselves are not compared.
QStringList markersOf(const SourcePage& page, const QList<SourceRange>& furniture = {})
{
    QStringList texts;
    for (const SourceRange& range : footnoteMarkerRanges(page, furniture))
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
    // A marker is listed as the body spells it, so a superscript one stays superscript though its
    // note opens with a plain 1. In "two,2" a letter stands before the comma and the 2 counts; in
    // "0,1" a digit does and the 1 does not, though note 1 is on the page.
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
        // Digits inside tokens that hold other digits, dots, braces or signs are no markers, even
        // where a note of that number is on the page.
        {"a library version", u"link libgdbm.so.3.0.0 first"_qs, {u"3 A note on versions."_qs}, {}},
        {"a compiler flag", u"build with -O3 always"_qs, {u"3 A note on flags."_qs}, {}},
        {"a brace expansion", u"files .tar.{gz,bz2,xz} here"_qs, {u"2 A note on files."_qs}, {}},
        {"a package version", u"version 3.4+b2.2 came"_qs, {u"2 A note on versions."_qs}, {}},
        {"followed by punctuation", u"a modem1, then"_qs, {note1}, {}},
        {"after a one-letter word", u"let x2 grow"_qs, {u"2 A note on growth."_qs}, {}},
        {"after a closing quote and a full stop", u"upwards.\u201D1 Then"_qs, {note1}, {u"1"_qs}},
        {"after a hyphenated word", u"self-evident.1 Then"_qs, {note1}, {u"1"_qs}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(markersOf(pageWithNotes(c.body, c.notes)), c.markers) << c.name;
}

TEST(FootnoteMarkersTest, ARunningFootIsNoNote)
{
    // Extraction took the foot "2 FREE CULTURE" for a note numbered 2; as furniture it opens none.
    const SourcePage page = pageWithNotes(u"the network2 grew"_qs, {u"2 FREE CULTURE"_qs});
    const SourceRange foot = page.footnoteRanges->first();
    // The 2 counts here, which shows that the empty result below is due to the furniture argument
    // alone.
    EXPECT_EQ(markersOf(page), QStringList{u"2"_qs});
    EXPECT_EQ(markersOf(page, {foot}), QStringList{});
}

TEST(FootnoteMarkersTest, RaisedNumbersGluedToWordsAreMarkersWithoutANoteOnThePage)
{
    // Endnote marks: printed raised, their notes at the end of the book.
    struct Case {
        const char* name;
        QString body;
        QString raised; // the part of the body printed raised
        QStringList markers;
    };
    const Case cases[] = {
        {"after a full stop", u"over a modem.1 Nobody"_qs, u"1"_qs, {u"1"_qs}},
        {"after a comma, two digits", u"at the Hofgarten,10 where"_qs, u"10"_qs, {u"10"_qs}},
        {"after a capitalised word", u"made by RCA.4 Later"_qs, u"4"_qs, {u"4"_qs}},
        {"the whole word raised with it", u"the currency.1 It"_qs, u"currency.1"_qs, {u"1"_qs}},
        {"an exponent after an operator", u"E = mc2 holds"_qs, u"2"_qs, {}},
        {"a raised number in a token with digits", u"the 10th of 103 cases"_qs, u"3"_qs, {}},
        {"a raised number not glued", u"in 1 case"_qs, u"1"_qs, {}},
        {"a number not raised", u"over a modem.1 Nobody"_qs, QString(), {}},
    };
    for (const Case& c : cases) {
        SourcePage page;
        page.canonicalText = c.body;
        // The raised range may be wider than the marker: "currency.1" is raised from 4 over 10
        // units, yet only the 1 is expected. A row without a raised part leaves the optional
        // unset.
        if (!c.raised.isEmpty())
            page.raisedRanges = SourceRanges{SourceRange{c.body.lastIndexOf(c.raised), c.raised.size()}};
        EXPECT_EQ(markersOf(page), c.markers) << c.name;
    }
}

} // namespace
} // namespace lumavoce
