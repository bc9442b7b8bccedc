// The system's shutdown command, started for an immediate shutdown and watched
// until it ends. The window thread never waits on it: a pool wait tells the
// window thread when the command has ended, and with what exit code, so that
// the program ends only once the PC is really shutting down.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>

#include "win32/scoped.h"

namespace full {

class ShutdownCommand {
public:
    // ended(exitCode) runs on the window thread once a started command has
    // ended: 0 when the shutdown is under way.
    explicit ShutdownCommand(std::function<void(DWORD exitCode)> ended);
    // Stops watching; a command under way runs on by itself.
    ~ShutdownCommand();
    ShutdownCommand(const ShutdownCommand&) = delete;
    ShutdownCommand& operator=(const ShutdownCommand&) = delete;

    // Starts the command, unless one started before is still running; false
    // when it cannot be started.
    bool start();

    // A message of its message window: the command has ended. False for any other.
    bool onMessage(unsigned message, std::uintptr_t wParam, std::intptr_t lParam);

private:
    void onEnded();
    std::function<void(DWORD)> ended_;
    ScopedWindow messages_;  // where the pool wait tells the window thread
    ScopedHandle process_;   // the command while it runs
    PTP_WAIT wait_ = nullptr;
};

}  // namespace full
