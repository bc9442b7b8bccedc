#include "core/answer.h"

#include <array>

#include "core/text_conversions.h"

// Compiled with GBK as the execution character set.
const std::string_view ForbiddenAnswer =
    REFUSAL_PAGE_HEAD("403 Forbidden")
    "<body>\r\n"
    "<p>遥控页面只能用电脑的地址或电脑名打开。</p>\r\n"
    "<p>请在浏览器的地址栏输入遥控程序窗口中显示的地址（例如 http://192.168.1.5/），"
    "或者 http:// 加电脑名。</p>\r\n"
    "</body>\r\n"
    "</html>";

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
