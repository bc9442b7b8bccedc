#include "win32/full/shutdown_command.h"

#include <string>

#include "win32/failure_trace.h"
#include "win32/message_window.h"

namespace full {

namespace {

constexpr UINT CommandEndedMessage = WM_APP + 1;
constexpr wchar_t MessageWindowClass[] = L"HotkeyRelayShutdownCommand";

// On a pool thread: only tells the window thread.
void CALLBACK commandEnded(PTP_CALLBACK_INSTANCE, void* messages, PTP_WAIT, TP_WAIT_RESULT) {
    PostMessageW(static_cast<HWND>(messages), CommandEndedMessage, 0, 0);
}

ScopedHandle startProcess() {
    // The program is named by its full path in the system directory: a file
    // called shutdown.exe beside this program or in the current directory
    // must never run in its place.
    wchar_t systemDirectory[MAX_PATH];
    const UINT length = GetSystemDirectoryW(systemDirectory, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) {
        traceFailedCall(L"GetSystemDirectoryW", L"", length == 0 ? GetLastError() : ERROR_INSUFFICIENT_BUFFER);
        return {};
    }
    const std::wstring program = std::wstring(systemDirectory, length) + L"\\shutdown.exe";
    std::wstring commandLine = L"shutdown -s -t 0";

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_SHOWNORMAL;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process)) {
        traceFailedCall(L"CreateProcessW", program + L", " + commandLine, GetLastError());
        return {};
    }
    ScopedHandle thread(process.hThread);
    return ScopedHandle(process.hProcess);
}

}  // namespace

ShutdownCommand::ShutdownCommand(std::function<void(DWORD)> ended)
    : ended_(std::move(ended)), messages_(createMessageWindow(MessageWindowClass, this)) {}

ShutdownCommand::~ShutdownCommand() {
    if (wait_) {
        SetThreadpoolWait(wait_, nullptr, nullptr);
        WaitForThreadpoolWaitCallbacks(wait_, TRUE);  // one in flight only posts a message
        CloseThreadpoolWait(wait_);
    }
    forgetMessageWindowOwner(messages_);
}

bool ShutdownCommand::start() {
    if (process_) return true;  // the shutdown asked for before is still under way
    if (!messages_) return false;
    // Made when first needed: a pool wait starts a pool thread, and a program
    // left to serve phones keeps its one thread.
    if (!wait_) wait_ = CreateThreadpoolWait(commandEnded, messages_.get(), nullptr);
    if (!wait_) {
        traceFailedCall(L"CreateThreadpoolWait", L"shutdown command", GetLastError());
        return false;
    }
    process_ = startProcess();
    if (!process_) return false;
    SetThreadpoolWait(wait_, process_.get(), nullptr);
    return true;
}

bool ShutdownCommand::onMessage(unsigned message, std::uintptr_t, std::intptr_t) {
    if (message != CommandEndedMessage) return false;
    onEnded();
    return true;
}

void ShutdownCommand::onEnded() {
    if (!process_) return;
    DWORD exitCode = 0;
    if (!GetExitCodeProcess(process_.get(), &exitCode)) {
        traceFailedCall(L"GetExitCodeProcess", L"shutdown command", GetLastError());
        exitCode = ERROR_INVALID_HANDLE;  // never taken for success
    }
    process_.reset();
    ended_(exitCode);
}

}  // namespace full
