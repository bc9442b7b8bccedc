/*
 * Holds the full edition's GBK page text. The control page is split into a head and a tail around
 * the song title. Each alert page is built at compile time by pasting its message literal between
 * ALERT_PAGE_HEAD and ALERT_PAGE_TAIL. buildControlPage and shutdownCommandFailedPage join their
 * parts with concatText in one allocation. Besides the title, the exit code is the only part made
 * at run time.
 */
#include "full/control_pages.h"

#include <string>

#include "core/text_conversions.h"

// Compiled with GBK as the execution character set. The control page declares
// gb2312, so a browser posts each button's label percent-encoded in GBK.

// Up to the song title, which stands inside the open bold element of a red paragraph.
const std::string_view ControlPageHead =
    "<html>\r\n"
    " <head>\r\n"
    "  <meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\" />\r\n"
    "  <meta name=\"viewport\" content=\"user-scalable=0\">\r\n"
    " <style>\r\n"
    " html, body {width: 100%;height: 100%;margin: 0;padding: 0;} \r\n"
    "  body{ text-align:center} \r\n"
    "  .div{ margin:0 auto;width:800px; height:570px;position: relative;top: 50%;margin-top: -285px;}\r\n"
    ".abc{height:90px;width:180px;font-size:50px}\r\n"
    "  .abcd{height:90px;width:240px;font-size:50px}  \r\n"
    "  </style> \r\n"
    " <title>Tavrelo</title>\r\n"
    " </head>\r\n"
    " <body>\r\n"
    " <div class=\"div\">\r\n"
    "  <form action=\"\" method=\"post\" name=\"form1\" target=\"_self\" id=\"form1\">\r\n"
    "      <p style=\"font-size:30px;color:#ff0000\"><b>";

// After the song title: the heading, six player buttons, password field and shutdown button.
const std::string_view ControlPageTail =
    "</b></p><p style=\"font-size:40px\"><b>Tavrelo</b></p>\r\n"
    "    <h>\r\n"
    "       <label>\r\n"
    "       <input class=\"abc\" name=\"run_s\" type=\"submit\" id=\"run\" value=\"上一首\"/></label>\r\n"
    "     </h>&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;\r\n"
    "    <h>\r\n"
    "       <label>\r\n"
    "       <input class=\"abcd\" name=\"run_s\" type=\"submit\" id=\"run\" value=\"播放/暂停\"/></label>\r\n"
    "     </h>&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;\r\n"
    "    <h>\r\n"
    "       <label>\r\n"
    "       <input class=\"abc\" name=\"run_s\" type=\"submit\" id=\"run\" value=\"下一首\"/></label>\r\n"
    "      </h></br></br></br></br>\r\n"
    "\t <h>\r\n"
    "       <label>\r\n"
    "       <input class=\"abc\" name=\"run_s\" type=\"submit\" id=\"run\" value=\"音量加\"/></label>\r\n"
    "      </h>&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;\r\n"
    "     <h>\r\n"
    "       <label>\r\n"
    "       <input class=\"abcd\" name=\"run_s\" type=\"submit\" id=\"run\" value=\"喜欢歌曲\"/></label>\r\n"
    "      </h>&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;\r\n"
    "\t <h>\r\n"
    "       <label>\r\n"
    "       <input class=\"abc\" name=\"run_s\" type=\"submit\" id=\"run\" value=\"音量减\"/></label>\r\n"
    "      </h></br></br>\r\n"
    "     <p style=\"font-size:30px\">\r\n"
    "        密码:\r\n"
    "       <label>\r\n"
    "       <input name=\"psw_s\" type=\"password\" maxlength=\"4\" id=\"psw\" style=\"height:35px;width:150px;font-size:30px\"/></label>\r\n"
    "      </p>\r\n"
    "     <h>\r\n"
    "       <label>\r\n"
    "       <input name=\"run_s\" type=\"submit\" id=\"run\" value=\"关机\"style=\"height:45px;width:90px;font-size:30px\"/></label>\r\n"
    "      </h>\r\n"
    "   </form>\r\n"
    "   </div>\r\n"
    "   </body>\r\n"
    "   </html>";

// A page that shows nothing but an alert with the message once loaded.
#define ALERT_PAGE_HEAD    \
    "<html>\r\n"           \
    "<head>\r\n"           \
    "<script>\r\n"         \
    "function load()\r\n"  \
    "{\r\n"                \
    "alert(\""
// Closes the alert's string and its function, then calls load from the body's onload, so the alert
// shows only once the page has loaded.
#define ALERT_PAGE_TAIL           \
    "\");\r\n"                    \
    "}\r\n"                       \
    "</script>\r\n"               \
    "</head>\r\n"                 \
    "<body onload=\"load()\">\r\n" \
    "</body>\r\n"                 \
    "</html>"
// Adjacent string literals join at compile time, so message must be a literal, and each page ends
// up as one constant string.
#define ALERT_PAGE(message) ALERT_PAGE_HEAD message ALERT_PAGE_TAIL

// These pages hold only the alert. The handler adds a freshly built control page after the
// refusal, failure and unknown-result alerts, but not after this success alert.
const std::string_view ShutdownDonePage = ALERT_PAGE("关机执行成功！");
const std::string_view WrongPasswordPage = ALERT_PAGE("密码错误！");
const std::string_view TooManyTriesPage = ALERT_PAGE("尝试次数过多，请一分钟后再试！");
const std::string_view AnotherSitePage = ALERT_PAGE("关机请求来自其他网站的页面，已拒绝！");
const std::string_view ShutdownFailedPage = ALERT_PAGE("关机失败：无法启动关机命令，电脑没有关机！");
const std::string_view ShutdownUnknownPage =
    ALERT_PAGE("关机命令已启动，但还不知道结果：如果电脑过一会儿仍没有关机，请再试一次。");

// The exit code is written in decimal, unsigned, so an exit code of 5 becomes "5" between the two
// fixed pieces. Those pieces are already joined with the alert head and tail at compile time.
Text shutdownCommandFailedPage(std::uint32_t exitCode) {
    return concatText({ALERT_PAGE_HEAD "关机失败：关机命令返回错误代码 ", std::to_string(exitCode),
                       "，电脑没有关机！" ALERT_PAGE_TAIL});
}

// titleHtml is placed as given between the open bold element and its close; nothing is escaped
// here, so the caller must pass it already made safe.
Text buildControlPage(std::string_view titleHtml) {
    return concatText({ControlPageHead, titleHtml, ControlPageTail});
}
