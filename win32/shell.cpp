#include "win32/shell.h"

#include <objbase.h>
#include <shellapi.h>
#include <shlwapi.h>

#include <memory>

#include "core/web_page_command.h"
#include "win32/failure_trace.h"
#include "win32/gbk_wide.h"
#include "win32/scoped.h"

namespace {

// The open command registered for web pages (the .htm class), as the system
// reads it from the registry; empty when there is none.
std::wstring webPageOpenCommand() {
    DWORD length = 0;
    HRESULT result = AssocQueryStringW(ASSOCF_NONE, ASSOCSTR_COMMAND, L".htm", L"open", nullptr, &length);
    std::wstring command;
    if (result == S_FALSE && length > 0) {
        command.assign(length, L'\0');
        result = AssocQueryStringW(ASSOCF_NONE, ASSOCSTR_COMMAND, L".htm", L"open", command.data(), &length);
    }
    if (result != S_OK) {
        traceFailedCall(L"AssocQueryStringW", L".htm, open", static_cast<unsigned long>(result));
        return {};
    }
    command.resize(length > 0 ? length - 1 : 0);  // the length counted the terminating zero
    return command;
}

// When the shell cannot open a bare address, start the program registered
// for web pages with the address, as a browser would be.
bool openWithWebPageProgram(const std::wstring& address) {
    const std::wstring registered = webPageOpenCommand();
    if (registered.empty()) return false;
    std::wstring command = commandLineForAddress(registered, address);

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_SHOW;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
        traceFailedCall(L"CreateProcessW", command, GetLastError());
        return false;
    }
    ScopedHandle thread(process.hThread), started(process.hProcess);
    return true;
}

bool shellOpen(HWND owner, const std::wstring& target, int show) {
    if (reinterpret_cast<INT_PTR>(ShellExecuteW(owner, L"open", target.c_str(), nullptr, nullptr, show)) > 32)
        return true;
    traceFailedCall(L"ShellExecuteW", target, GetLastError());
    return false;
}

// One opening, owned by the pool thread that carries it out.
struct Opening {
    std::wstring target;
    bool isUrl;  // openUrl's: a URL with the owner it names; else the address link's, with its fallback
    HWND reply = nullptr;
    UINT message = 0;
};

void CALLBACK open(PTP_CALLBACK_INSTANCE, void* context) {
    const std::unique_ptr<Opening> opening(static_cast<Opening*>(context));
    // The shell asks for a single-threaded apartment on the thread that calls it.
    const HRESULT apartment = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    if (opening->isUrl) {
        shellOpen(FindWindowW(nullptr, L"Microsoft Internet Explorer"), opening->target, SW_SHOWNORMAL);
    } else {
        const bool opened = shellOpen(nullptr, opening->target, SW_SHOW) || openWithWebPageProgram(opening->target);
        PostMessageW(opening->reply, opening->message, opened ? 1 : 0, 0);
    }
    if (SUCCEEDED(apartment)) CoUninitialize();
}

void submit(std::unique_ptr<Opening> opening) {
    if (TrySubmitThreadpoolCallback(open, opening.get(), nullptr)) opening.release();
    else traceFailedCall(L"TrySubmitThreadpoolCallback", opening->target, GetLastError());
}

}  // namespace

void openUrl(std::string_view url) { submit(std::make_unique<Opening>(Opening{wideFromGbk(url), true})); }

void openAddress(std::wstring address, HWND reply, UINT message) {
    submit(std::make_unique<Opening>(Opening{std::move(address), false, reply, message}));
}
