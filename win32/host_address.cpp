#include "win32/host_address.h"

#include <winsock2.h>
#include <windows.h>

#include "core/ipv4_address.h"
#include "win32/failure_trace.h"
#include "win32/gbk_wide.h"

Text localHostName() {
    char name[256] = {};
    if (gethostname(name, sizeof name) != 0) return {};
    name[sizeof name - 1] = '\0';
    return name;
}

Text hostIPv4Address(std::string_view hostName) {
    WSADATA data;
    if (WSAStartup(MAKEWORD(1, 1), &data) != 0) return {};
    // Only the first 100 bytes of the name count, handed over with their own
    // terminating zero so that a longer name is never read past.
    const Text name(hostName.substr(0, 100));
    Text address;
    if (const hostent* host = gethostbyname(name.c_str());
        host && host->h_addrtype == AF_INET && host->h_addr_list && host->h_addr_list[0]) {
        in_addr first;
        memcpy(&first, host->h_addr_list[0], sizeof first);
        address = dottedAddress(ntohl(first.s_addr));
    } else if (!host) {
        traceFailedCall(L"gethostbyname", wideFromGbk(name), static_cast<unsigned long>(WSAGetLastError()));
    }
    WSACleanup();
    return address;
}

Text asciiName(std::wstring_view name) {
    if (name.empty() || name.size() > 255) return {};
    wchar_t ascii[256];
    const int asciiLength = IdnToAscii(0, name.data(), static_cast<int>(name.size()), ascii, 256);
    if (asciiLength <= 0) return {};
    return Text(ascii, ascii + asciiLength);  // ASCII only, so each unit is one byte
}

namespace {

// The computer's name of that kind as a browser writes it in Host.
Text asciiComputerName(COMPUTER_NAME_FORMAT kind) {
    wchar_t name[256];
    DWORD length = 256;
    if (!GetComputerNameExW(kind, name, &length)) return {};
    return asciiName(std::wstring_view(name, length));
}

}  // namespace

PcNames thisPcNames(const std::vector<Adapter>& adapters) {
    PcNames pc;
    for (COMPUTER_NAME_FORMAT kind : {ComputerNameDnsHostname, ComputerNameNetBIOS})
        if (Text name = asciiComputerName(kind); !name.empty()) pc.names.push_back(std::move(name));
    if (Text primary = asciiComputerName(ComputerNameDnsDomain); !primary.empty()) pc.suffixes.push_back(std::move(primary));
    for (const Adapter& adapter : adapters)
        if (!adapter.dnsSuffix.empty()) pc.suffixes.push_back(adapter.dnsSuffix);
    return pc;
}
