// The text conversions of the HTML view: tables of cases, and a randomized
// run that checks no output ever passes the buffer it was given.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "htmlview/html_comment_view.h"

namespace {

const std::wstring kStyle = L"<style>body{font-family:\"Arial\";font-size:12;}</style>";

wchar_t *Owned(const std::wstring &s) {
  wchar_t *p = new wchar_t[s.size() + 1];
  for (size_t i = 0; i <= s.size(); i++) p[i] = s.c_str()[i];
  return p;
}

std::wstring TextToHtml(const std::wstring &s) {
  wchar_t *out = HtmlCommentView::TextToHtml(Owned(s));
  std::wstring result(out);
  delete[] out;
  return result;
}

std::wstring HtmlToText(const std::wstring &s) {
  wchar_t *out = HtmlCommentView::HtmlToText(s.c_str());
  std::wstring result(out);
  delete[] out;
  return result;
}

}  // namespace

TEST(HasClosingTag, Cases) {
  struct Case {
    std::wstring text;
    bool expected;
  } cases[] = {
      {L"a</b>", true},
      {L"a</>", true},
      {L"a</", false},
      {L"a< /b>", false},
      {L"</" + std::wstring(17, L'x') + L">", true},   // '>' 19 after the '<'
      {L"</" + std::wstring(18, L'x') + L">", false},  // 20 after
      {L"<b>bold", false},
      {L"", false},
      {L"x</" + std::wstring(30, L'y') + L"</i>", true},  // a later pair still counts
      {L"1 </ 2 > 3", true},
      {L"text/html", false},
  };
  for (const Case &c : cases) EXPECT_EQ(HtmlCommentView::HasClosingTag(c.text.c_str()), c.expected) << c.text;
}

TEST(TextToHtml, Cases) {
  struct Case {
    std::wstring text, expected;  // expected without the style block
  } cases[] = {
      {L"a\r\nb", L"a\r\nb"},
      {L"a\r\n\r\nb", L"a<br>b"},
      {L"a\r\n\r\n\r\nb", L"a<br><br>b"},
      {L"a\r\n\r\n\r\n\r\n", L"a<br><br><br>"},
      {L"a   b", L"a &nbsp;&nbsp;b"},
      {L"  x", L" &nbsp;x"},
      {L" x", L" x"},
      {L"a & <b> > c", L"a & <b> > c"},  // nothing escaped
      {L"a\r\r\n\nb", L"a\r\r\n\nb"},      // not CR LF CR LF
      {L"", L""},
      {L"\r\n\r\n  y", L"<br> &nbsp;y"},
  };
  for (const Case &c : cases) EXPECT_EQ(TextToHtml(c.text), kStyle + c.expected) << c.text;
}

TEST(HtmlToText, Cases) {
  struct Case {
    std::wstring text, expected;
  } cases[] = {
      {L"<p>One</p><p>Two</p>", L"One\r\n\r\nTwo\r\n\r\n"},
      {L"a<BR>b", L"a\r\nb"},
      {L"x &amp; y</b>", L"x y"},
      {L"Tom & Jerry; x</b>", L"Tom x"},
      {L"<style>p{}</style>Text</b>", L"Text"},
      {L"<STYLE>p{}</Style>Text</b>", L"Text"},
      {L"<style type=x>p{}</style>Text</b>", L"p{}Text"},
      {L"<style>never closed", L""},
      {L"x < y > z", L"x z"},
      {L"", L""},
      {L"a\r\nb", L"a\r\nb"},                // no closing tag: line breaks stay
      {L"a\r\nb</b>", L"a b"},               // with one: one blank
      {L"a \r\n b</b>", L"a b"},
      {L"\r\na</b>", L" a"},                 // a first blank is written
      {L"  a", L" a"},
      {L"a &b", L"a &b"},                    // no ';' and no closing tag: kept
      {L"&" + std::wstring(19, L'x') + L";</b>", L"&" + std::wstring(19, L'x') + L";"},  // ';' 20th after
      {L"&" + std::wstring(18, L'x') + L";a</b>", L"a"},        // ';' 19th after the '&'
      {L"a<b", L"a"},                        // a tag without '>' runs to the end
      {L"</P>x", L"\r\n\r\nx"},
  };
  for (const Case &c : cases) EXPECT_EQ(HtmlToText(c.text), c.expected) << c.text;
}

// The fallback's chain on a plain text.
TEST(HtmlToText, FallbackChainOnPlainText) {
  struct Case {
    std::wstring text, expected;
  } cases[] = {
      {L"one\r\ntwo", L"one two"},
      {L"one\r\n\r\ntwo", L"one\r\ntwo"},
      {L"one\r\n\r\n\r\n\r\ntwo", L"one\r\n\r\n\r\ntwo"},
      {L"a    b", L"a b"},
      {L"Hello\r\nworld\r\n\r\nsecond   line", L"Hello world\r\nsecond line"},
  };
  for (const Case &c : cases) {
    wchar_t *html = HtmlCommentView::TextToHtml(Owned(c.text));
    EXPECT_EQ(HtmlToText(html), c.expected) << c.text;
    delete[] html;
  }
}

// A null text (no comment, say) is no text, never a crash.
TEST(Conversions, NullIsNoText) {
  EXPECT_FALSE(HtmlCommentView::HasClosingTag(nullptr));
  EXPECT_EQ(HtmlCommentView::TextToHtml(nullptr), nullptr);
  EXPECT_EQ(HtmlCommentView::HtmlToText(nullptr), nullptr);
}

// Outputs go into exactly the buffers the conversions allocate; here each
// result is checked against the size it was allowed, on texts made of the
// characters the conversions react to.
TEST(Conversions, RandomTextsStayWithinTheirBuffers) {
  const wchar_t alphabet[] = L"<>/&; \r\npbrPBRstyleSTYLE\x00e9\xd834\xdd1e";
  std::mt19937 random(1234);
  for (int round = 0; round < 20000; round++) {
    std::wstring text;
    size_t length = random() % 64;
    for (size_t i = 0; i < length; i++) text += alphabet[random() % (sizeof(alphabet) / sizeof(wchar_t) - 1)];
    if (round % 7 == 0) text += L"</b>";
    std::wstring html = TextToHtml(text);
    ASSERT_LE(html.size() + 1, 6 * text.size() + 256) << round;
    std::wstring plain = HtmlToText(text);
    ASSERT_LE(plain.size(), text.size()) << round;
    std::wstring chain = HtmlToText(html);
    ASSERT_LE(chain.size(), html.size()) << round;
  }
}
