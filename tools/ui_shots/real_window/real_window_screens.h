#pragma once

// The checks of the real-window set that look at one screen or control each: the settings tabs'
// texts, the playback bar's menus and position slider, the contents popup and Return in the find field.
// Each prints its checks through the run and writes the PNGs it names.

#include <QString>

class QWidget;

namespace lumavoce {
class ContinuousPlayer;
class DesktopApplication;
class DesktopReaderScreen;
class SettingsWindow;
} // namespace lumavoce

namespace lumavoce::realwindow {

struct Run;

// Every text of the Reading, Languages, About and Updates tabs and the follow box's edge reach
// 4.5:1; one PNG per tab ("settings-<tab>-<suffix>"). Leaves the Reading tab current.
void checkSettingsTexts(Run& run, SettingsWindow& settings, const QString& when, const QString& suffix);

// Escape and then Ctrl+W close the settings window, each once it is shown again.
void checkSettingsKeys(Run& run, DesktopApplication& application);

// The speed and sleep menus open inside the main window, and the boxes of their unchecked items
// stand out; one PNG of each ("speed-menu-<suffix>", "sleep-menu-<suffix>").
void checkPlaybackMenus(Run& run, QWidget& main, const QString& when, const QString& suffix);

// The contents popup's page numbers reach 4.5:1 ("contents-<suffix>").
void checkContents(Run& run, DesktopReaderScreen& reader, const QString& when, const QString& suffix);

// With results in the find panel: Return and Shift+Return in the field open nothing and start no
// search; the results stay listed and the keyboard in the field ("reader-find-results-kept-dark").
void checkFindReturn(Run& run, DesktopReaderScreen& reader);

// The toolbar's Library button leads back from the reader to the shelf, scrolled to its top with
// the "Library" heading whole in view ("library-returned-<suffix>").
void checkReturnToLibrary(Run& run, QWidget& main, const QString& suffix);

// A click on the position slider puts the book at the clicked share of its duration.
void checkPositionSlider(Run& run, QWidget& main, const ContinuousPlayer& player);

} // namespace lumavoce::realwindow
