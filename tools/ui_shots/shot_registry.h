#pragma once

#include "views/view_palette.h"

#include <QSize>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

namespace lumavoce::shots {

// What a screen is built with.
struct ShotEnvironment {
    ViewScheme scheme = ViewScheme::light;
    // Test fixtures (tests/fixtures built into <build>/fixtures) and the source tree.
    QString fixtureDir;
    QString sourceDir;
    // A scratch folder that lives while the program runs (for copies of fixture books).
    QString scratchDir;

    bool isDark() const { return scheme == ViewScheme::dark; }
};

// One screen in one state; written as "<screen>-<state>-light.png" and "...-dark.png".
struct Shot {
    QString screen; // "cover-view", "library"
    QString state;  // "pdf-170", "empty"
    // The window's size; the PNG must come out exactly this size.
    QSize size;
    // Builds the window (a top-level widget) from fakes and fixtures.
    std::function<std::unique_ptr<QWidget>(const ShotEnvironment&)> build;
    // Runs once the window is shown and laid out: open a menu or a dialog, show an outline...
    std::function<void(QWidget& window)> prepare;
    // Time for asynchronous work (cover loads, timers) before the grab.
    int settleMilliseconds = 100;
};

class ShotRegistry {
public:
    void add(Shot shot) { m_shots.push_back(std::move(shot)); }
    const std::vector<Shot>& shots() const { return m_shots; }

private:
    std::vector<Shot> m_shots;
};

// Each *_shots.cpp file adds its screens with one object at namespace scope:
//
//   namespace {
//   void addReaderShots(ShotRegistry& registry) { registry.add({"reader", "page", {900, 700}, ...}); }
//   const ShotGroup readerShots("reader", addReaderShots);
//   }
struct ShotGroup {
    ShotGroup(const char* name, void (*addShots)(ShotRegistry&));
};

// Every group, in file-name order of the groups' names.
ShotRegistry collectShots();

} // namespace lumavoce::shots
