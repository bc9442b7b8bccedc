#include "win32/shell.h"

#include <objbase.h>
#include <shellapi.h>

#include <memory>

#include "win32/gbk_wide.h"
#include "win32/scoped.h"

namespace {

std::wstring registryDefault(const std::wstring& key) {
    wchar_t value[1024];
    DWORD size = sizeof value;
    if (RegGetValueW(HKEY_CLASSES_ROOT, key.c_str(), nullptr, RRF_RT_REG_SZ, nullptr, value, &size) != ERROR_SUCCESS)
        return {};
    return value;
}

// When the shell cannot open a bare address, start the program registered
// for web pages with the address after its command, as a browser would be.
bool openWithWebPageProgram(const std::wstring& address) {
    const std::wstring fileClass = registryDefault(L".htm");
    if (fileClass.empty()) return false;
    std::wstring command = registryDefault(fileClass + L"\\shell\\open\\command");
    if (command.empty()) return false;
    if (auto at = command.find(L"\"%1\""); at != std::wstring::npos) command.resize(at);
    else if (auto at1 = command.find(L"%1"); at1 != std::wstring::npos) command.resize(at1);
    else command.pop_back();
    command += L" " + address;

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_SHOW;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        return false;
    ScopedHandle thread(process.hThread), started(process.hProcess);
    return true;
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
        HWND owner = FindWindowW(nullptr, L"Microsoft Internet Explorer");
        ShellExecuteW(owner, L"open", opening->target.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    } else {
        const auto result = reinterpret_cast<INT_PTR>(
            ShellExecuteW(nullptr, L"open", opening->target.c_str(), nullptr, nullptr, SW_SHOW));
        const bool opened = result > 32 || openWithWebPageProgram(opening->target);
        PostMessageW(opening->reply, opening->message, opened ? 1 : 0, 0);
    }
    if (SUCCEEDED(apartment)) CoUninitialize();
}

void submit(std::unique_ptr<Opening> opening) {
    if (TrySubmitThreadpoolCallback(open, opening.get(), nullptr)) opening.release();
}

}  // namespace

void openUrl(std::string_view url) { submit(std::make_unique<Opening>(Opening{wideFromGbk(url), true})); }

void openAddress(std::wstring address, HWND reply, UINT message) {
    submit(std::make_unique<Opening>(Opening{std::move(address), false, reply, message}));
}
