#pragma once

// Automation for the tests that run the whole program and stop it with SIGKILL at random
// moments: environment variables that only those tests set make the application start one of
// its own operations as soon as the library is open, so that the kills land inside it. Only the
// program built for those tests (lumavoce-desktop-trials) carries them; the application does not.
//
// LUMAVOCE_TEST_REMOVE_BOOKS=1  removes the library's books one by one, each in a turn of the
//                               event loop of its own, once no import runs.
// LUMAVOCE_TEST_PLAY=1          plays the most recently opened book.
// LUMAVOCE_TEST_CLEAR_CACHES=1  clears the reading caches and history (as Settings does) once no
//                               import runs.
// LUMAVOCE_TEST_READY_FILE=path creates that (empty) file once the library is open and its
//                               start-up repairs have run.
//
// Threads: GUI thread.

namespace lumavoce {

class DesktopApplication;

void installProcessTestHooks(DesktopApplication& desktop);

} // namespace lumavoce
