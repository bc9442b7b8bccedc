/*
 * Holds the simple edition's two fixed answers as string constants. The form has an empty action
 * and uses get, so each button submits to the page's own address, with its label as the value of
 * run_s in the request line. All six buttons share that name, so only the label tells them apart.
 * The press refusal is a whole answer: its head comes from REFUSAL_PAGE_HEAD, joined to the body
 * by literal concatenation.
 */
#include "lite/simple_control_page.h"

#include "core/answer.h"

// Compiled with GBK as the execution character set. The form declares gb2312,
// so a browser sends each button's label percent-encoded in GBK: the tokens.
const std::string_view SimpleControlPage =
    "<html>\r\n"
    "<head>\r\n"
    "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\" />\r\n"
    "<meta name=\"viewport\" content=\"user-scalable=0\">\r\n"
    "<title>Tavrelo</title>\r\n"
    "</head>\r\n"
    "<center>\r\n"
    "<body>\r\n"
    "<form action=\"\" method=\"get\" name=\"form1\" id=\"form1\" target=\"_self\">\r\n"
    "</br></br></br><p style=\"font-size:60px\"><b>Tavrelo</b></p>\r\n"
    " <h></br>\r\n"
    "    <label></label>\r\n"
    "    <input name=\"run_s\" type=\"submit\" id=\"run\" value=\"上一首\" style=\"height:100px;width:200px;font-size:50px\"/>\r\n"
    "  </h>&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;<h>\r\n"
    "    <label></label>\r\n"
    "    <input name=\"run_s\" type=\"submit\" id=\"run\" value=\"播放/暂停\"style=\"height:100px;width:240px;font-size:50px\" />\r\n"
    "  </h>&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;<h>\r\n"
    "    <label></label>\r\n"
    "    <input name=\"run_s\" type=\"submit\" id=\"run\" value=\"下一首\" style=\"height:100px;width:200px;font-size:50px\"/>\r\n"
    "  </h>\r\n"
    "</br></br></br></br>\r\n"
    "    <label></label>\r\n"
    "    <input name=\"run_s\" type=\"submit\" id=\"run\" value=\"音量加\" style=\"height:100px;width:200px;font-size:50px\"/>\r\n"
    "  </h>\r\n"
    "&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;<h>\r\n"
    "    <label></label>\r\n"
    "    <input name=\"run_s\" type=\"submit\" id=\"run\" value=\"喜欢歌曲\"style=\"height:100px;width:240px;font-size:50px\"/>\r\n"
    "  </h>\r\n"
    "&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;<h>\r\n"
    "    <label></label>\r\n"
    "    <input name=\"run_s\" type=\"submit\" id=\"run\" value=\"音量减\"style=\"height:100px;width:200px;font-size:50px\" />\r\n"
    "  </h>\r\n"
    "</form>\r\n"
    "</body>\r\n"
    "</center>\r\n"
    "</html>";

// REFUSAL_PAGE_HEAD must expand to string literals, since adjacent literals are joined at compile
// time. The body's text is GBK like the page's, and its link leads back to the page at /.
const std::string_view PressWithoutPageAnswer =
    REFUSAL_PAGE_HEAD("403 Forbidden")
    "<body style=\"font-size:24px\">\r\n"
    "<p>按键没有执行：按键只能在遥控页面上按。</p>\r\n"
    "<p><a href=\"/\">回到遥控页面</a></p>\r\n"
    "<p>如果在遥控页面上按也出现这一页，是浏览器设置了不发送来源网址（Referer），"
    "请在浏览器设置中允许发送，或换一个浏览器。</p>\r\n"
    "</body>\r\n"
    "</html>";
