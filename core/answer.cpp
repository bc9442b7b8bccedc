#include "core/answer.h"

#include <algorithm>
#include <array>

#include "core/request_origin.h"
#include "core/text_conversions.h"

// Compiled with GBK as the execution character set.

namespace {

// A host name as it may stand in a page and a link: letters, digits, dots and
// hyphens only (the system's names are ASCII already; anything else is left out).
bool isPlainHostName(std::string_view name) {
    return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-';
    });
}

}  // namespace

Text forbiddenAnswer(const PcNames& pc) {
    const std::string_view name =
        !pc.names.empty() && isPlainHostName(pc.names.front()) ? std::string_view(pc.names.front()) : std::string_view();
    const std::string_view address = isPlainHostName(pc.address) ? std::string_view(pc.address) : "";
    const Text nameNote = name.empty() ? Text() : concatText({"（电脑名 ", name, "）"});
    const Text wayIn =
        !address.empty() ? concatText({"<a href=\"http://", address, "/\">http://", address, "/</a>"})
        : !name.empty()  ? concatText({"请输入遥控程序窗口中显示的地址，或者 <a href=\"http://", name, "/\">http://", name, "/</a>"})
                         : Text("请输入遥控程序窗口中显示的地址");
    return concatText({REFUSAL_PAGE_HEAD("403 Forbidden"), "<body>\r\n<p>遥控页面只能用电脑的地址或电脑名打开。</p>\r\n",
                       "<p>这台电脑", nameNote, "的遥控页面：", wayIn, "</p>\r\n</body>\r\n</html>"});
}

namespace {

#define REFUSAL_PAGE(status, reason) \
    REFUSAL_PAGE_HEAD(status) "<body>\r\n<p>" reason "</p>\r\n</body>\r\n</html>"

// By RequestFault, in its order.
constexpr std::string_view UnjudgedRefusals[] = {
    REFUSAL_PAGE("400 Bad Request", "请求的格式不对（含有浏览器不会发送的内容），未执行。"),
    REFUSAL_PAGE("431 Request Header Fields Too Large", "请求的首部太长，未执行。"),
    REFUSAL_PAGE("413 Content Too Large", "请求的内容太长，未执行。"),
    REFUSAL_PAGE("501 Not Implemented", "不接受分块传输（Transfer-Encoding）的请求，未执行。"),
    REFUSAL_PAGE("505 HTTP Version Not Supported", "只接受 HTTP/1.0 和 HTTP/1.1 的请求，未执行。"),
};

#undef REFUSAL_PAGE

}  // namespace

std::string_view refusalOf(RequestFault fault) { return UnjudgedRefusals[static_cast<int>(fault)]; }

Text composeAnswer(std::initializer_list<std::string_view> documents) {
    return joinTexts(std::array{AnswerHeader}, documents);
}
