/*
 * Expands each %1 in the registered command to the address, or appends the address when there is
 * none.
 */
#include "core/web_page_command.h"

std::wstring commandLineForAddress(std::wstring_view registered, std::wstring_view address) {
    constexpr std::wstring_view Placeholder = L"%1";
    std::wstring command;
    bool placed = false;
    for (std::size_t at = registered.find(Placeholder); at != std::wstring_view::npos;
         at = registered.find(Placeholder)) {
        command.append(registered.substr(0, at)).append(address);
        // Searching only what is left of registered means an address that itself contains %1 is
        // never expanded again.
        registered.remove_prefix(at + Placeholder.size());
        placed = true;
    }
    command.append(registered);
    if (!placed) command.append(L" ").append(address);
    return command;
}
