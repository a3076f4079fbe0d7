#pragma once

namespace lumavoce {

// Ends the process with `status` without the exit-time destructors of static objects.
//
// Qt Multimedia 6.4 closes its PulseAudio connection from such a destructor without taking the
// connection's lock, while the connection's own thread still runs: a message from the sound
// server at that moment (the answer to a stream just closed, another program starting a sound)
// makes both threads free the same event, and the exit ends in SIGSEGV or libpulse's
// "Assertion '!e->dead' failed". Called last in main, once main's own objects (the application
// object with them) are gone, this leaves that connection to the system. Standard streams are
// flushed first; the sanitizer build's leak check runs here, as it would at exit.
[[noreturn]] void exitLeavingSoundClientToTheSystem(int status);

} // namespace lumavoce
