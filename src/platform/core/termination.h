#pragma once

namespace kel {

// Ctrl+C and a plain kill end the program at once, with "<program>: ended by a signal" on
// standard error. Without handlers of its own the embedded database engine installs one that
// only shuts the engine down and leaves the program running.
void endOnTerminationSignals(const char* programName);

}  // namespace kel
