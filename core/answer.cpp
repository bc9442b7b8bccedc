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

const std::string_view BadRequestAnswer =
    REFUSAL_PAGE_HEAD("400 Bad Request")
    "<body>\r\n"
    "<p>请求的格式不对（首部行跨行书写），未执行。</p>\r\n"
    "</body>\r\n"
    "</html>";

Text composeAnswer(std::initializer_list<std::string_view> documents) {
    return joinTexts(std::array{AnswerHeader}, documents);
}
