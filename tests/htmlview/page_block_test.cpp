// The page the view hands to the browser: UTF-8 with a byte-order mark in a
// zero-filled block of 6n + 9 bytes for a page of n UTF-16 units.
#include <gtest/gtest.h>

#include <string>

#include "htmlview/html_comment_view.h"

namespace {

const std::string kHead =
    "<html><head><meta http-equiv=\"content-type\" content=\"text/html; charset=utf-8\"></head>";
const std::string kStyle = "<style>body{font-family:\"Arial\";font-size:12;}</style>";

// The block's bytes after the mark, up to the page's terminator; checks the
// mark, the size and the zero filling on the way.
std::string PageOf(const std::wstring &text, size_t expectedUnits) {
  HGLOBAL block = nullptr;
  EXPECT_TRUE(HtmlCommentView::BuildPageBlock(text.c_str(), &block));
  if (block == nullptr) return "(no block)";
  const auto *bytes = static_cast<const unsigned char *>(GlobalLock(block));
  size_t size = GlobalSize(block);
  EXPECT_EQ(size, 6 * expectedUnits + 9);
  EXPECT_EQ(bytes[0], 0xEF);
  EXPECT_EQ(bytes[1], 0xBB);
  EXPECT_EQ(bytes[2], 0xBF);
  std::string page(reinterpret_cast<const char *>(bytes + 3));
  for (size_t i = 3 + page.size(); i < size; i++) EXPECT_EQ(bytes[i], 0) << i;
  GlobalUnlock(block);
  GlobalFree(block);
  return page;
}

}  // namespace

TEST(PageBlock, PagesOfTheTextKinds) {
  struct Case {
    std::wstring text;
    std::string page;
  } cases[] = {
      // A whole document: its own leading blanks and "<HTML>" give way.
      {L"   <HTML><body>Hi</body></html>", kHead + "<body>Hi</body></html>"},
      {L"<html>x</b>", kHead + "x</b>"},
      // HTML without a document: wrapped, leading blanks kept.
      {L"  Read <b>this</b>", kHead + "  Read <b>this</b></html>"},
      // Plain text: the whole page is converted.
      {L"Hello", kStyle + kHead + "Hello</html>"},
      {L"a  b\r\n\r\nc", kStyle + kHead + "a &nbsp;b<br>c</html>"},
      // "<html>" without a closing tag: no "</html>" added, still converted.
      {L"<html>Hi", kStyle + kHead + "Hi"},
      {L"", kStyle + kHead + "</html>"},
      // UTF-8 of two-, three- and four-byte characters.
      {L"Gr\x00fc\x00df" L"e \x20ac \xd834\xdd1e</i>", kHead + "Gr\xc3\xbc\xc3\x9f" "e \xe2\x82\xac \xf0\x9d\x84\x9e</i></html>"},
  };
  for (const Case &c : cases) {
    // The page's length in UTF-16 units is its UTF-8 length for ASCII pages;
    // for the last case count the units directly.
    size_t units = 0;
    for (unsigned char b : c.page)
      if ((b & 0xC0) != 0x80) units += (b >= 0xF0) ? 2 : 1;
    EXPECT_EQ(PageOf(c.text, units), c.page);
  }
}

TEST(PageBlock, ALongPageFitsItsBlock) {
  std::wstring text(5000, L'\x4e2d');  // three UTF-8 bytes each, no closing tag
  text += L"</b>";
  std::string page = PageOf(text, kHead.size() + text.size() + 7);
  EXPECT_EQ(page.size(), kHead.size() + 3 * 5000 + 4 + 7);
}
