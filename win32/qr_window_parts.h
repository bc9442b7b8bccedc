// What the QR code's window is known by from outside: its class, and its
// parts by control identifier.
#pragma once

constexpr wchar_t QrWindowClass[] = L"HotkeyRelayQrCodeWindow";

enum class QrWindowPart { Code = 1, Address, Hint };
constexpr int QrWindowPartCount = 3;
