// Every answer starts with one minimal HTTP header block: browsers built on
// WebKit refuse a bare HTML document without a status line.
#pragma once

#include <initializer_list>
#include <string_view>

#include "core/http_request.h"
#include "core/text.h"

// The header lines every answer carries, whatever it is: no page of another
// site may show one of ours in a frame, where a bait over it would make the
// owner's click press (older browsers know the first line, newer the second).
#define NOT_IN_FRAMES_LINES                 \
    "X-Frame-Options: DENY\r\n"            \
    "Content-Security-Policy: frame-ancestors 'none'\r\n"

inline constexpr std::string_view AnswerHeader =
    "HTTP/1.0 200 OK\r\n"
    "Content-Type: text/html; charset=gb2312\r\n"
    "Cache-Control: no-store\r\n"
    NOT_IN_FRAMES_LINES
    "Connection: close\r\n"
    "\r\n";

// The answer to a press: the browser is sent on to the page's bare address and
// asks for it with a GET of its own, so the address of the press never stays
// in its history, and a reload or Back asks for the page, not the press again.
inline constexpr std::string_view RedirectAnswer =
    "HTTP/1.0 303 See Other\r\n"
    "Location: /\r\n"
    "Cache-Control: no-store\r\n"
    NOT_IN_FRAMES_LINES
    "Connection: close\r\n"
    "\r\n";

// A refusal's header block and the head of its short GBK page, up to <body>:
// string literals, so that each refusal is one constant.
#define REFUSAL_PAGE_HEAD(status)                                                     \
    "HTTP/1.0 " status "\r\n"                                                       \
    "Content-Type: text/html; charset=gb2312\r\n"                                   \
    "Cache-Control: no-store\r\n"                                                   \
    NOT_IN_FRAMES_LINES                                                             \
    "Connection: close\r\n"                                                         \
    "\r\n"                                                                          \
    "<html>\r\n"                                                                    \
    "<head>\r\n"                                                                    \
    "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\" />\r\n" \
    "<meta name=\"viewport\" content=\"width=device-width\">\r\n"                  \
    "<title>Tavrelo</title>\r\n"                                                    \
    "</head>\r\n"

struct PcNames;

// The answer to a request whose Host does not name this PC (a page of another
// site that had its own name point at the PC's address): a short GBK page that
// tells the user how to open the remote control: this PC's address as a link,
// and its name.
Text forbiddenAnswer(const PcNames& pc);

// The answer to a request refused whole, unjudged: a short GBK page that
// says why, under the fault's status (400, 431, 413, 501 or 505).
std::string_view refusalOf(RequestFault fault);

// The header block followed by the given documents, ready for one send.
Text composeAnswer(std::initializer_list<std::string_view> documents);
