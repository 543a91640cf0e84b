#pragma once
// The program ends soon after its window closes. Closing the window ends the event loop; what
// follows (the window's destructor joining the run threads, the web engine taking down its helper
// processes, the libraries' exit handlers) normally takes some tens of milliseconds, but a part that
// waits on something outside the process (a helper process, the desktop, a server) must not keep a
// closed program alive.

#include <chrono>

class QGuiApplication;

inline constexpr std::chrono::milliseconds QuitGrace{800};

// From the moment the last window has closed (or the application is about to quit, whichever comes
// first), the process has grace to end on its own; past that it ends at once with status 0, as the
// user asked. Call once, before the event loop runs.
void endSoonAfterQuit(QGuiApplication& application, std::chrono::milliseconds grace = QuitGrace);
