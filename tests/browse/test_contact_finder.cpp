// The contact finder on real-world forms of each kind, and on the false
// friends that look like them: each text yields exactly the listed findings.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "browse/contacts/ContactFinder.h"
#include "browse/contacts/ContactPage.h"
#include "browse/contacts/FindContactsTool.h"

namespace vantrel {
namespace {

using TFound = std::set<std::pair<int, std::string>>;

TFound Found(const TPageContent& page) {
  TFound out;
  for (const TContactFinding& f : FindContacts(page)) out.insert({f.column, f.value});
  return out;
}

TFound FoundInText(const std::string& text) {
  TPageContent page;
  page.text = text;
  return Found(page);
}

struct TCase {
  const char* text;
  TFound expected;
};

void Check(const std::vector<TCase>& cases) {
  for (const TCase& c : cases) EXPECT_EQ(FoundInText(c.text), c.expected) << c.text;
}

TEST(ContactFinder, MailAddresses) {
  Check({
      {"邮箱：sales@example.com", {{2, "sales@example.com"}}},
      {"E-mail: John.Smith+cn@Mail.Example.COM.cn。", {{2, "John.Smith+cn@mail.example.com.cn"}}},
      {"sales(at)example.com", {{2, "sales@example.com"}}},
      {"sales [at] example [dot] com", {{2, "sales@example.com"}}},
      {"sales#example.com", {{2, "sales@example.com"}}},
      {"ｓａｌｅｓ＃ｅｘａｍｐｌｅ．ｃｏｍ", {{2, "sales@example.com"}}},
      {"ｓａｌｅｓ＠ｅｘａｍｐｌｅ．ｃｎ", {{2, "sales@example.cn"}}},
      {"邮箱12345678@qq.com联系", {{2, "12345678@qq.com"}, {10, "12345678"}}},
      // File names, handles and hash marks are no addresses.
      {"logo@2x.png icon@3x.jpg", {}},
      {"微博 @某某 订单 #12345 C#.NET", {}},
  });
}

TEST(ContactFinder, TelephoneAndFaxNumbers) {
  Check({
      {"电话：010-62345678", {{3, "010-62345678"}}},
      {"Tel: (021) 6123 4567", {{3, "021-61234567"}}},
      {"联系电话：（０２１）６１２３４５６７", {{3, "021-61234567"}}},
      {"电话 0755-8345678 转 801", {{3, "0755-8345678-801"}}},
      {"Tel +86 10 6234 5678", {{3, "010-62345678"}}},
      {"Tel +86-(0)571-8765-4321", {{3, "0571-87654321"}}},
      {"电话 0571 87654321", {{3, "0571-87654321"}}},
      {"电话：02161234567", {{3, "021-61234567"}}},
      {"传真：010-62345679", {{7, "010-62345679"}}},
      {"Fax: 0571-87654322", {{7, "0571-87654322"}}},
      {"电 话：010-62345678 传 真：010-62345679", {{3, "010-62345678"}, {7, "010-62345679"}}},
      {"电话\t\n010-62345678", {{3, "010-62345678"}}},
      {"电话/传真：0591-87654321", {{3, "0591-87654321"}, {7, "0591-87654321"}}},
      {"客服热线：400-800-1234 或 800 810 8888", {{3, "400-800-1234"}, {3, "800-810-8888"}}},
      // An unlabelled run of digits starting with 0 is no number: too many
      // order numbers look like it.
      {"02161234567", {}},
      {"订单号：02161234567", {}},
  });
}

TEST(ContactFinder, MobileNumbers) {
  Check({
      {"手机：13812345678", {{9, "13812345678"}}},
      {"138-1234-5678", {{9, "13812345678"}}},
      {"138 1234 5678", {{9, "13812345678"}}},
      {"+86 139 8765 4321", {{9, "13987654321"}}},
      {"(+86)15912345678", {{9, "15912345678"}}},
      {"手机：１８６１２３４５６７８", {{9, "18612345678"}}},
      {"电话：13812345678/13987654321", {{9, "13812345678"}, {9, "13987654321"}}},
      // Eleven digits not starting with 13 to 19, longer runs, numbers in
      // addresses and order numbers are none.
      {"23456789012 12345678901 10012345678", {}},
      {"1381234567890 201312345678", {}},
      {"订单号：13812345678", {}},
      {"http://example.com/item/13812345678.html?id=13987654321", {}},
  });
}

TEST(ContactFinder, QQNumbersAndPostCodes) {
  Check({
      {"QQ：12345678", {{10, "12345678"}}},
      {"qq 123456789", {{10, "123456789"}}},
      {"扣扣:10001", {{10, "10001"}}},
      {"QQ号码：1234567890", {{10, "1234567890"}}},
      {"QQ群：123456789", {}},
      {"邮编：100080", {{14, "100080"}}},
      {"邮政编码 518031", {{14, "518031"}}},
      {"邮 编：２００１２０", {{14, "200120"}}},
      {"Zip Code: 310012", {{14, "310012"}}},
      // Six digits without the label, or seven with it, are none.
      {"100080 邮编：1000801", {}},
  });
}

TEST(ContactFinder, FalseFriends) {
  Check({
      {"2023-01-15 2023/01/15 2023年1月15日 10:30:45", {}},
      {"价格：¥1380.00 ￥13,800 $19.99 138元", {}},
      {"订单号：202301151234567 单号 SN13812345678 流水号 10086100861008610", {}},
      {"版本 v1.3.12 v13.812.345.678 build 20230115", {}},
      {"00000000000000000000000000000000 13812345678138123456781381234567", {}},
      {"粤ICP备12345678号 京公网安备11010802012345号", {}},
      {"IP地址：192.168.1.1 邮件地址：a", {}},
      {"联系人信息 联系人：请填写", {}},
  });
}

TEST(ContactFinder, PersonsAddressesAndCompanies) {
  Check({
      {"联系人：张三", {{6, "张三"}}},
      {"联 系 人：欧阳先生", {{6, "欧阳先生"}}},
      {"联系人王经理电话：", {{6, "王经理"}}},
      {"地址：北京市海淀区中关村大街1号 邮编：100080", {{8, "北京市海淀区中关村大街1号"}, {14, "100080"}}},
      {"公司地址：上海市浦东新区世纪大道100号（邮编：200120）", {{8, "上海市浦东新区世纪大道100号"}, {14, "200120"}}},
      {"网址：www.example.com", {}},
      {"负责人：刘长顺\nAdd: 福建省厦门市湖里区长岸路688号\nIP Address: 10.0.0.1",
       {{6, "刘长顺"}, {8, "福建省厦门市湖里区长岸路688号"}}},
      {"地址：福建省福州市鼓楼区五四路158号（350003）", {{8, "福建省福州市鼓楼区五四路158号"}, {14, "350003"}}},
      {"公司名称：杭州某某网络科技有限公司", {{4, "杭州某某网络科技有限公司"}}},
      {"Copyright © 2008-2023 深圳市华强电子有限公司 版权所有 粤ICP备12345678号", {{4, "深圳市华强电子有限公司"}}},
      {"宁波海天塑机集团\n", {{4, "宁波海天塑机集团"}}},
      // Sentences, menus and bare words are none.
      {"我们是一家专业的电子有限公司\n关于公司\n本厂\n联系我们\n个人工作室\n总公司", {}},
  });
}

// Number forms of real pages: a 400 number grouped 4-4-3, a second number
// or extension after "/" that shares the first's area code or number, a
// country code written without "+", a mobile number after a WeChat sign.
TEST(ContactFinder, ShortenedAndSignedNumbers) {
  Check({
      {"服务热线：400-1188-304", {{3, "400-1188-304"}}},
      {"电话： 8621-3139 7172/6172 1221 传真： 8621-36321851",
       {{3, "021-31397172"}, {3, "021-61721221"}, {7, "021-36321851"}}},
      {"电话：0512-66881234转617/618", {{3, "0512-66881234-617"}, {3, "0512-66881234-618"}}},
      {"传真：010-68594850、68594851", {{7, "010-68594850"}, {7, "010-68594851"}}},
      // After "/" a mobile number, a date or a short number is no second one.
      {"电话：0571-87654321/13812345678", {{3, "0571-87654321"}, {9, "13812345678"}}},
      {"电话：0571-87654321/2023", {{3, "0571-87654321"}}},
      {"加微信+V13112286537", {{9, "13112286537"}, {contact_column::kWeChat, "13112286537"}}},
      {"ABCV13112286537", {}},
      // A label followed by its own digits labels those only.
      {"邮编：430074 招生咨询：027-87542457", {{14, "430074"}, {3, "027-87542457"}}},
  });
}

TEST(ContactFinder, WeChatIds) {
  const int w = contact_column::kWeChat;
  Check({
      {"微信：hxjm-sales", {{w, "hxjm-sales"}}},
      {"微信号 abc_123456", {{w, "abc_123456"}}},
      {"WeChat: LiMing2023", {{w, "LiMing2023"}}},
      {"wx：a1234567", {{w, "a1234567"}}},
      {"电话同微信 VX13112286537", {{9, "13112286537"}, {w, "13112286537"}}},
      {"手机15013099168 微信同号", {{9, "15013099168"}, {w, "15013099168"}}},
      // Words after the label that are no ID: too short, Chinese, a mail
      // address, an English word without a colon.
      {"微信扫一扫 微信：abc 微信: x@y.cn WeChat official", {{2, "x@y.cn"}}},
  });
}

// Organisations of every kind, each as a line of its own; menus, headlines
// and generic words are none.
TEST(ContactFinder, OrganisationNames) {
  const std::vector<std::string> names = {
      "福州市第三人民医院",       "江汉理工大学",           "中国塑料机械工业协会",
      "中国科学院声学研究所",     "杭州市西湖区人民政府",   "区纪检监察室",
      "北京市海淀区教育局",       "湖北省图书馆",           "温州鞋革网",
      "广州市白云区顺达皮具商行", "北京大学出版社",         "上海市第一中学",
      "中国工商银行杭州分行",     "深圳市福田区梅林幼儿园", "国家知识产权局专利局专利审查协作中心"};
  for (const std::string& name : names) EXPECT_EQ(FoundInText(name + "\n"), (TFound{{4, name}})) << name;
  Check({
      {"产品中心\n新闻中心\n客户服务中心\n帮助中心\n互联网\n移动互联网\n本院\n门诊住院\n王蔷退出2020美网\n", {}},
      {"我们医院是一家三甲医院\n学校概况\n", {}},
  });
}

// A filing or copyright line gives the company at most; a value written
// above its label (in a table cell) is that label's; a header row's last
// label takes nothing from the row below.
TEST(ContactFinder, FooterLinesAndValuesAboveTheirLabels) {
  Check({
      {"联系地址\n鲁ICP备17017190号-3 版权所有©：合肥澳斯防水材料有限公司", {{4, "合肥澳斯防水材料有限公司"}}},
      {"地址：北京市朝阳区建国路1号 京ICP备10015907号", {{8, "北京市朝阳区建国路1号"}}},
      {"侯经理186-6362-7596\n联系人\t0536-5511086\n联系电话\t安徽省合肥市台头镇工业集团888号\n联系地址\n",
       {{3, "0536-5511086"}, {6, "侯经理"}, {8, "安徽省合肥市台头镇工业集团888号"}, {9, "18663627596"}}},
      {"单位\t电话\t地址\n区政府办公室\t0571-87972001\t杭州市西湖区文三路31号\n",
       {{3, "0571-87972001"}, {4, "区政府办公室"}}},
      // Names that are no person's: no family name first.
      {"审批联系人：审批科\n联系人：客服部", {}},
  });
}

// Names in a block of links (a keyword list, partner sites, a menu) are not
// the page's; numbers and mail there still are.
TEST(ContactPage, LinkListsAreNoSourceOfNames) {
  const TPageContent page = PageFromHtml(
      "<div class=hot><a href=1>北京世纪同力家具有限公司</a> <a href=2>唐山市对外经贸学校</a> "
      "<a href=3>上海市浦东新区世纪大道100号</a> <a href=4>哈教网</a> <a href=5>mailto@x.cn</a></div>"
      "<p>版权所有：<a href=/>京华传媒有限公司</a> 地址：北京市朝阳区建国门外大街甲6号</p>");
  EXPECT_EQ(page.linkLists.size(), 1u);
  EXPECT_EQ(Found(page), (TFound{{2, "mailto@x.cn"}, {4, "京华传媒有限公司"}, {8, "北京市朝阳区建国门外大街甲6号"}}));
}

TEST(ContactFinder, TitleLinksAndPositions) {
  TPageContent page;
  page.title = "联系我们 - 深圳市华强电子有限公司";
  page.text = "电话：0755-83456789\n联系人：张三";
  page.links = {"mailto:Boss%40HuaQiang.com?subject=hi", "tencent://message/?uin=87654321&Site=x",
                "http://wpa.qq.com/msgrd?v=3&uin=1234567&site=qq&menu=yes", "/contact.html"};
  EXPECT_EQ(Found(page), (TFound{{2, "Boss@huaqiang.com"},
                                 {3, "0755-83456789"},
                                 {4, "深圳市华强电子有限公司"},
                                 {6, "张三"},
                                 {10, "87654321"},
                                 {10, "1234567"}}));
  // Positions point at the finding as written, also past full-width text.
  page.title.clear();
  page.links.clear();
  page.text = "电话：（０２１）６１２３４５６７ 手机 13812345678";
  const std::vector<TContactFinding> found = FindContacts(page);
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(page.text.substr(found[0].offset, found[0].length), "（０２１）６１２３４５６７");
  EXPECT_EQ(page.text.substr(found[1].offset, found[1].length), "13812345678");
  EXPECT_EQ(found[1].context, "２３４５６７ 手机 13812345678");
}

TEST(ContactPage, TextOfHtmlKeepsCellsAndLinesAndDropsScripts) {
  const TPageContent page = PageFromHtml(
      "<html><head><title>A &amp; B</title><style>p{}</style></head><body>"
      "<script>var tel='010-62345678';</script><!-- 13812345678 -->"
      "<table><tr><td>电话</td><td>010-<b>6234</b>5678</td></tr><tr><td>x</td></tr></table>"
      "<p>a&nbsp;b&#x31;&#50;</p><a href='mailto:a@b.cn'>m</a><a HREF=\"/x?a=1&amp;b=2\">y</a></body></html>");
  EXPECT_EQ(page.title, "A & B");
  EXPECT_EQ(page.text,
            "电话\t010-62345678\nx\na\xC2\xA0"
            "b12\nmy\n");
  EXPECT_EQ(page.links, (std::deque<std::string>{"mailto:a@b.cn", "/x?a=1&b=2"}));
  // GBK pages say so, or are not UTF-8.
  EXPECT_EQ(HtmlToUtf8("<meta charset=gb2312>\xB5\xE7\xBB\xB0"), "<meta charset=gb2312>电话");
  EXPECT_EQ(HtmlToUtf8("\xB5\xE7\xBB\xB0"), "电话");
  EXPECT_EQ(HtmlToUtf8("<meta charset=\"utf-8\">电话"), "<meta charset=\"utf-8\">电话");
}

// HTML5 reading where a hand-made reader goes wrong: an apostrophe or a
// quote as (part of) an attribute's name opens no quoted value, "<" in a
// value ends no tag, raw text ends only at its own end tag, and hidden
// elements show nothing.
TEST(ContactPage, ReadsTagsAsABrowserDoes) {
  struct TPageCase {
    const char* html;
    const char* text;
  };
  const TPageCase cases[] = {
      // A stray ' or " as an attribute name (as in saved forum lists).
      {"<div class=\"t\" '=\"\">QQ：12345678</div><p>手机：13812345678</p><a title='x'>y</a>",
       "QQ：12345678\n手机：13812345678\ny\n"},
      {"<span \"=\"\" id=a>电话</span>：010-62345678<i title=\"it's\">ok</i>", "电话：010-62345678ok\n"},
      {"<a title=\"a>b\" href=x>电话</a> <b data-x='<p>'>0571-87654321</b>", "电话 0571-87654321\n"},
      {"<script>document.write('</div>13812345678');</script><p>a</p><style>p::after{content:'x'}</style>", "a\n"},
      {"<div hidden>13812345678</div><p style=\"DISPLAY: none\">13987654321</p><p>b</p><template>c</template>", "b\n"},
      {"<p>&lt;&#x5730;&#22336;&gt;&copy;&amp&nbsp;&ZeroWidthSpace;</p>", "<地址>©&\xC2\xA0\xE2\x80\x8B\n"},
      {"<table><tr><td>地址<td>北京市<tr><td>电话<td>010</table>x", "地址\t北京市\n电话\t010\nx\n"},
  };
  for (const TPageCase& c : cases) EXPECT_EQ(PageFromHtml(c.html).text, c.text) << c.html;
  // The title is the first <title>; links are every a/area href in order,
  // also those of hidden elements.
  const TPageContent page = PageFromHtml(
      "<title> A &amp;\n B </title><title>no</title><div style='display:none'><a href='mailto:a@b.cn'>m</a></div>"
      "<map><area href=\"tel:1\"></map><a href=\"/x?a=1&amp;b=2\">y</a><a>no</a>");
  EXPECT_EQ(page.title, "A & B");
  EXPECT_EQ(page.links, (std::deque<std::string>{"mailto:a@b.cn", "tel:1", "/x?a=1&b=2"}));
}

// The stray apostrophes of a forum list (an odd number of them, so that no
// later apostrophe closes a quote opened by mistake) hide none of the posts
// after them.
TEST(ContactPage, ApostropheAttributeHidesNothing) {
  std::string html = "<html><body><ul>";
  for (int i = 0; i < 51; ++i)
    html += "<li class=\"post\" '=\"\"><a href=\"/p/" + std::to_string(i) + "\">帖子</a></li>";
  html += "<li>联系手机：13912345678 QQ：87654321</li></ul><p>it's</p></body></html>";
  EXPECT_EQ(Found(PageFromHtml(html)), (TFound{{9, "13912345678"}, {10, "87654321"}}));
}

// A page that nests deeper than the parser is fast at, and a page longer
// than one piece: the text comes out whole and in order.
TEST(ContactPage, DeepAndLongPagesAreReadWhole) {
  std::string deep;
  for (int i = 0; i < 20000; ++i) deep += "<div><b>";
  deep += "电话：010-62345678";
  EXPECT_EQ(Found(PageFromHtml(deep)), (TFound{{3, "010-62345678"}}));
  std::string rows = "<table>";
  for (int i = 0; i < 30000; ++i) rows += "<tr><td>k" + std::to_string(i) + "</td><td>v</td></tr>";
  rows += "</table><p>end</p>";
  const std::string text = PageFromHtml(rows).text;
  EXPECT_EQ(text.substr(0, 10), "k0\tv\nk1\tv\n");
  EXPECT_NE(text.find("\nk29999\tv\nend\n"), std::string::npos);
  EXPECT_EQ(std::count(text.begin(), text.end(), '\t'), 30000);
}

// Text with no tag for longer than a piece is cut inside itself, and
// scripts and comments longer than a piece (closed or not) are left out
// whole: the text comes out as read in one go, never cut inside a
// character, a character reference or a CR LF pair.
TEST(ContactPage, LongTextAndLongScriptsAreReadInPieces) {
  struct TTextCase {
    std::string unit;      // repeated past several pieces
    std::string expected;  // the text of one unit
  };
  const TTextCase cases[] = {
      {"第1行 &amp; 电话\r\n", "第1行 & 电话 "},
      {"中文字符&amp;&#x31;&lt;", "中文字符&1<"},
      {"中", "中"},
      {"a&nbsp;", "a\xC2\xA0"},
      // "<" and ">" that start or end no tag, the next tag far away.
      {"价格>5 <1元 a< b ", "价格>5 <1元 a< b "},
  };
  for (const TTextCase& c : cases) {
    std::string html, expected;
    while (html.size() < (1200u << 10)) {
      html += c.unit;
      expected += c.expected;
    }
    while (!expected.empty() && expected.back() == ' ') expected.pop_back();
    const std::string text = PageFromHtml("<p>" + html + "</p>").text;
    EXPECT_EQ(text.size(), expected.size() + 1) << c.unit;
    EXPECT_TRUE(text == expected + "\n") << c.unit;
  }
  std::string script = "<p>前</p><script>";
  while (script.size() < (700u << 10)) script += "var a = '<p>13812345678</p>';\n";
  EXPECT_EQ(PageFromHtml(script + "</script><p>后 电话：010-62345678</p>").text, "前\n后 电话：010-62345678\n");
  EXPECT_EQ(PageFromHtml(script).text, "前\n");
  std::string comment = "<p>前</p><!--";
  while (comment.size() < (700u << 10)) comment += "<p>13812345678</p>";
  EXPECT_EQ(PageFromHtml(comment + "--><p>后</p>").text, "前\n后\n");
  EXPECT_EQ(PageFromHtml(comment).text, "前\n");
}

// A long page is read in pieces, never cut inside a tag: a "<p" in a quoted
// value, past a piece's limit of tags, starts no line and no piece (cut
// there, the value's telephone number would be read as text). A value never
// closed hides the rest of the page, as in a browser.
TEST(ContactPage, NoPieceEndsInsideATag) {
  std::string html = "<p>前</p>";
  for (int i = 0; i < 500; ++i) html += "<b>x</b>";
  html += "<a title=\"<p>电话 0571-87654321</p>\" href=/c>联系</a><p>后</p>";
  const TPageContent page = PageFromHtml(html);
  EXPECT_EQ(page.text.find("0571"), std::string::npos) << page.text;
  EXPECT_NE(page.text.find("x联系\n后\n"), std::string::npos) << page.text;
  EXPECT_EQ(page.links, std::deque<std::string>{"/c"});
  EXPECT_TRUE(Found(page).empty());

  std::string unclosed = "<p>前 13812345678</p><p title=\"";
  while (unclosed.size() < (700u << 10)) unclosed += "<p>13987654321</p>";
  EXPECT_EQ(PageFromHtml(unclosed).text, "前 13812345678\n");
}

// Hidden blocks longer than a piece (keywords and links for search engines)
// are cut into pieces; none of them is shown in any piece, and what follows
// the block is: a run of text with blanks or none, a block of links cut
// between tags, a block closed by the end of the cell it lies in, and one
// closed by the end of an element around it.
TEST(ContactPage, HiddenBlocksLongerThanAPieceStayHidden) {
  auto repeat = [](const std::string& unit, size_t count) {
    std::string out;
    for (size_t i = 0; i < count; ++i) out += unit;
    return out;
  };
  struct THiddenCase {
    std::string html;
    const char* text;
  };
  const THiddenCase cases[] = {
      {"<p>前</p><div style=\"display:none\">" +
           repeat("深圳市华强电子有限公司 地址：北京市海淀区中关村大街1号 ", 9000) + "</div><p>后 010-62345678</p>",
       "前\n后 010-62345678\n"},
      {"<p>前</p><div style=\"display:none\">" + repeat("13812345678", 90000) + "</div><p>后 010-62345678</p>",
       "前\n后 010-62345678\n"},
      {"<p>前</p><div style=\"display:none\"><div>" + repeat("<a href=/k>深圳市某某科技有限公司</a> ", 1500) +
           "</div></div><p>后 010-62345678</p>",
       "前\n后 010-62345678\n"},
      {"<table><tr><td>x<div hidden>" + repeat("<span>北京某某大学</span>", 1500) +
           "</td><td>电话 010-62345678</td></tr></table><p>后</p>",
       nullptr},
      {"<div><span style=\"display:none\">" + repeat("<b>北京某某大学</b>", 1500) + "</div><p>电话 010-62345678</p>",
       "电话 010-62345678\n"},
  };
  for (const THiddenCase& c : cases) {
    const TPageContent page = PageFromHtml(c.html);
    if (c.text) {
      EXPECT_EQ(page.text, c.text);
    }
    EXPECT_EQ(Found(page), (TFound{{3, "010-62345678"}})) << page.text.substr(0, 200);
  }
  // The links of a hidden block are still the page's links.
  EXPECT_EQ(PageFromHtml(cases[2].html).links.size(), 1500u);
}

// Values longer than a piece that the parser holds in one buffer (an
// attribute, the title) are read whole, and what follows them is read.
TEST(ContactPage, LongAttributeAndTitleAreReadWhole) {
  std::string value;
  while (value.size() < (700u << 10)) value += "说明 ";
  const TPageContent attribute = PageFromHtml("<p title=\"" + value + "\">电话：010-62345678</p><a href=/x>x</a>");
  EXPECT_EQ(attribute.text, "电话：010-62345678\nx\n");
  EXPECT_EQ(attribute.links, std::deque<std::string>{"/x"});
  const TPageContent title = PageFromHtml("<title>" + value + "</title><p>手机 13812345678</p>");
  EXPECT_EQ(title.title.size(), value.size() - 1);
  EXPECT_EQ(Found(title), (TFound{{9, "13812345678"}}));
  // Never closed: the rest of the page is the attribute's value.
  EXPECT_EQ(PageFromHtml("<p>前</p><p title=\"" + value).text, "前\n");
}

// Positions point at the finding as written far into a page full of
// full-width forms (the map back from the normalized text is kept at a
// mark every few hundred bytes, not at each form).
TEST(ContactFinder, PositionsHoldFarIntoFullWidthText) {
  const std::string tails[] = {"", std::string(3000, 'a'), "中文没有全角"};
  for (const std::string& tail : tails) {
    TPageContent page;
    for (int i = 0; i < 5000; ++i) page.text += "说明：（１）" + std::to_string(i) + "；";
    page.text += tail + " 电话：（０２１）６１２３４５６７ 邮箱：ｓａｌｅｓ＠ｅｘａｍｐｌｅ．ｃｏｍ 手机 13812345678\n";
    const std::vector<TContactFinding> found = FindContacts(page);
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(page.text.substr(found[0].offset, found[0].length), "ｓａｌｅｓ＠ｅｘａｍｐｌｅ．ｃｏｍ");
    EXPECT_EQ(page.text.substr(found[1].offset, found[1].length), "（０２１）６１２３４５６７");
    EXPECT_EQ(page.text.substr(found[2].offset, found[2].length), "13812345678");
  }
}

// A page of numbers, each a mobile number: read once, in time that grows
// with the page (before, each number was compared with every one before it:
// this page took minutes). The findings of a column are capped.
TEST(ContactFinder, NumberDensePageIsReadInLinearTime) {
  std::string same;
  for (int i = 0; i < 700000; ++i) same += "13800138000 ";
  EXPECT_EQ(FoundInText(same), (TFound{{9, "13800138000"}}));
  std::string distinct;
  for (int i = 0; i < 300000; ++i) distinct += "138" + std::to_string(10000000 + i) + " ";
  const std::vector<TContactFinding> found = FindContacts(distinct);
  ASSERT_EQ(found.size(), kMaxFindingsPerColumn);
  EXPECT_EQ(found.front().value, "13810000000");
  EXPECT_EQ(found.back().value, "13810000199");
}

// Work on a page that is no longer wanted stops: with the stop requested,
// reading and finding return at once with nothing.
TEST(ContactFinder, StopsWhenAsked) {
  std::string html;
  for (int i = 0; i < 20000; ++i) html += "<p>手机：138" + std::to_string(10000000 + i) + "</p>";
  std::stop_source stop;
  stop.request_stop();
  EXPECT_TRUE(PageFromHtml(html, stop.get_token()).text.empty());
  const TPageContent page = PageFromHtml(html);
  EXPECT_FALSE(page.text.empty());
  EXPECT_TRUE(FindContacts(page, stop.get_token()).empty());
  EXPECT_EQ(FindContacts(page).size(), kMaxFindingsPerColumn);
}

TEST(FindContactsTool, PrintsColumnTabValueInUtf8AndFailsOnUnreadableFiles) {
  const std::string fixtures = std::string(std::getenv("VANTREL_SOURCE_DIR")) + "/tests/browse/fixtures/contacts/";
  std::ostringstream out, err;
  // A GBK page: read in its charset, printed in UTF-8, grouped by column.
  EXPECT_EQ(RunFindContactsTool(fixtures + "15-gbk-table.html", out, err), 0);
  EXPECT_EQ(out.str(), "3\t025-84561234\n4\t南京金陵五金厂\n6\t赵红\n8\t江苏省南京市雨花台区宁丹路66号\n14\t210012\n");
  EXPECT_EQ(err.str(), "");
  for (const std::string& bad : {fixtures + "no-such-page.html", fixtures}) {
    std::ostringstream none, message;
    EXPECT_EQ(RunFindContactsTool(bad, none, message), 2) << bad;
    EXPECT_EQ(none.str(), "");
    EXPECT_NE(message.str().find(bad), std::string::npos) << message.str();
  }
}

}  // namespace
}  // namespace vantrel
