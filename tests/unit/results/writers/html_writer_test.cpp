// The page's escaping of outside text, and the SVG it inlines.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <sstream>

#include "unit/results/compared_runs.h"
#include "results/model/label_text.h"
#include "results/writers/gnuplot_script.h"
#include "results/writers/page_charts.h"

using namespace marnoscope::results;
using namespace compared_runs;

// In all three outputs a control byte or a byte of invalid UTF-8 becomes one question mark: 0xff,
// 0xc3, then 0xe2 0x82 around the kept parenthesis give two marks before it and two after. Only
// then do the forms differ: gnuplot text is single-quoted with inner quotes doubled, HTML gets
// entities. Adjacent question marks are split across literals so that no trigraph forms.
TEST(Labels, OutsideTextStaysTextInGnuplotAndHtml) {
  struct Case {
    std::string text;
    std::string shown;
    std::string gnuplot;
    std::string html;
  } cases[] = {
      {"r.txt", "r.txt", "'r.txt'", "r.txt"},
      {"\"; system(\"touch x\"); \"", "\"; system(\"touch x\"); \"", "'\"; system(\"touch x\"); \"'",
       "&quot;; system(&quot;touch x&quot;); &quot;"},
      {"<script>x</script>.txt", "<script>x</script>.txt", "'<script>x</script>.txt'",
       "&lt;script&gt;x&lt;/script&gt;.txt"},
      {"it's `id` @x & y", "it's `id` @x & y", "'it''s `id` @x & y'", "it&#39;s `id` @x &amp; y"},
      {"two\nlines\r\x1b[31m", "two?lines??[31m", "'two?lines??[31m'", "two?lines??[31m"},
      {"caf\xc3\xa9 \xe2\x82\xac", "caf\xc3\xa9 \xe2\x82\xac", "'caf\xc3\xa9 \xe2\x82\xac'", "caf\xc3\xa9 \xe2\x82\xac"},
      {"bad\xff\xc3(\xe2\x82 \xc0\xaf", "bad?" "?(?? ??", "'bad?" "?(?? ?" "?'", "bad?" "?(?? ??"},
      {"nul\x00" "end", "nul?end", "'nul?end'", "nul?end"},
  };
  for (const Case& k : cases) {
    std::string text = k.text;
    // A string built from a plain literal stops at the first NUL, so this row's text holds just
    // "nul". The explicit length of 7 keeps the NUL and the "end" after it.
    if (k.shown == "nul?end") text = std::string("nul\0end", 7);
    EXPECT_EQ(LabelText(text), k.shown) << k.text;
    EXPECT_EQ(GnuplotString(text), k.gnuplot) << k.text;
    EXPECT_EQ(HtmlEscape(text), k.html) << k.text;
  }
}

TEST(InlineSvg, KeepsTheSvgElementAndRefusesWhatCouldRunOrLoad) {
  const std::string prolog = "<?xml version=\"1.0\"?>\n<!DOCTYPE svg>\n";
  std::string plain = "<svg viewBox=\"0 0 10 10\"><use xlink:href='#gpPt0'/><rect/></svg>";
  EXPECT_EQ(InlineSvg(prolog + plain + "\n"), plain);
  // The last entry has both svg tags but in the wrong order, so finding each of them is not
  // enough.
  for (const std::string& bad :
       {std::string("<svg><script>alert(1)</script></svg>"), std::string("<svg><image href='http://x/y.png'/></svg>"),
        std::string("<svg><a xlink:href=\"https://example.org\">x</a></svg>"),
        std::string("<svg><foreignObject><p>x</p></foreignObject></svg>"), std::string("no chart"),
        std::string("</svg><svg>")})
    EXPECT_EQ(InlineSvg(bad), "") << bad;
}
