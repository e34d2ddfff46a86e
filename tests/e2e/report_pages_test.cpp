// marnoscope-report html, plot and compare over real runs of the host:
// the page in headless Chromium (screenshot, network log, markup), the
// machine summary, hostile file names and brand strings, and what happens
// without gnuplot or when gnuplot fails.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/browser.h"
#include "support/noisy_runs.h"
#include "support/prerequisite.h"
#include "support/test_support.h"

namespace {

const std::string kReport = ShellQuote(MARNOSCOPE_REPORT);

std::string Support(const std::string& name) {
  return ShellQuote(std::string(MARNOSCOPE_SOURCE_DIR) + "/tests/support/" + name);
}

void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// Real runs, made once for all the tests here: a speed run, a memspeed run
// and this machine's CPUID report.
bool MakeRuns(const std::string& dir, std::string* why) {
  std::string in = "cd " + ShellQuote(dir) + " && " + ShellQuote(MARNOSCOPE_HOST);
  CommandResult speed = RunShell(in + " speed -o speed.txt");
  CommandResult memspeed = RunShell(in + " memspeed -o memspeed.txt");
  CommandResult cpuid = RunShell(in + " cpuid && mv Marnoscope.txt cpu.txt");
  if (speed.exitCode != 0) return *why = "speed: " + speed.err, false;
  if (memspeed.exitCode != 0) return *why = "memspeed: " + memspeed.err, false;
  if (cpuid.exitCode != 0) return *why = "cpuid: " + cpuid.err, false;
  return true;
}

class ReportPagesTest : public TempDirTest {
 protected:
  static void SetUpTestSuite() { runs_ = SharedRuns("report-pages", MakeRuns, &why_); }
  static void TearDownTestSuite() {
    ReleaseSharedRuns(runs_);
    runs_.clear();
  }
  void SetUp() override {
    TempDirTest::SetUp();
    ASSERT_FALSE(runs_.empty()) << why_;
    ASSERT_EQ(RunShell("cp " + ShellQuote(runs_) + "/*.txt .").exitCode, 0);
  }
  static std::string runs_;
  static std::string why_;
};
std::string ReportPagesTest::runs_;
std::string ReportPagesTest::why_;

std::string Field(const std::string& text, const std::string& start) {
  for (const std::string& line : SplitLines(WithoutCarriageReturns(text)))
    if (line.rfind(start, 0) == 0) return line.substr(start.size());
  return "";
}

// Files in the current directory, one per line.
std::string Listing() { return RunShell("ls -A").out; }

}  // namespace

// Under ctest, a fixture of the tests below (tests/schedule.cmake): it
// makes their runs before they start, so that none of them waits for the
// runs on a core of its own.
TEST(ReportPagesRuns, SpeedMemspeedAndCpuidRunsAreMade) {
  std::string why;
  std::string runs = SharedRuns("report-pages", MakeRuns, &why);
  ASSERT_FALSE(runs.empty()) << why;
  for (const char* name : {"speed.txt", "memspeed.txt", "cpu.txt"})
    EXPECT_TRUE(FileExists(runs + "/" + name)) << name;
  ReleaseSharedRuns(runs);
}

TEST_F(ReportPagesTest, ThePageOpensInChromiumWithBarsInEveryChartAndAsksForNothing) {
  std::string why;
  MARNOSCOPE_SKIP_WITHOUT(HaveChromium(&why), why);
  CommandResult html = RunShell(kReport + " html page.html speed.txt memspeed.txt cpu.txt");
  ASSERT_EQ(html.exitCode, 0) << html.err;
  EXPECT_EQ(html.err, "");
  CommandResult browser = Screenshot("page.html", "shot.png", "net.json");
  EXPECT_EQ(browser.exitCode, 0) << browser.err;
  CommandResult check;
  if (browser.exitCode == 0) {
    // A run's point covers a few pixels: a set of one run has one point
    // per figure.
    check = RunShell("/usr/bin/python3 " + Support("check_page.py") + " --least 3 page.html shot.png net.json");
    EXPECT_EQ(check.exitCode, 0) << check.out << check.err;
  }
  KeepPageOnFailure({"page.html", "shot.png", "net.json"},
                    "browser:\n" + browser.out + browser.err + "\ncheck_page.py:\n" + check.out + check.err);
  ASSERT_FALSE(HasFailure());
  // Every run of CPU, FILE and memory (and of IO where the speed run could
  // read the volume), the memory figures both runs have (a memspeed run has
  // no CPU or FILE figure to set beside the speed run's), and the repeated
  // memory families of both runs.
  size_t charts = check.out.find("charts=");
  ASSERT_NE(charts, std::string::npos) << check.out;
  EXPECT_GE(std::stoi(check.out.substr(charts + 7)), 3 + 1 + 10) << check.out;

  // The same checks find a page that loads an image and whose charts are
  // empty frames.
  std::string page = ReadWholeFile("page.html");
  for (size_t at = page.find("<svg"); at != std::string::npos; at = page.find("<svg", at + 1))
    page.replace(at, page.find("</svg>", at) + 6 - at, "<svg xmlns=\"http://www.w3.org/2000/svg\"/>");
  size_t policy = page.find("<meta http-equiv");
  ASSERT_NE(policy, std::string::npos);
  page.erase(policy, page.find('>', policy) + 1 - policy);
  page.replace(page.find("<h1>"), 0, "<img src=\"http://example.invalid/x.png\" alt=\"\"/>");
  WriteFile("control.html", page);
  ASSERT_EQ(Screenshot("control.html", "control.png", "control.json").exitCode, 0);
  check = RunShell("/usr/bin/python3 " + Support("check_page.py") + " control.html control.png control.json");
  EXPECT_EQ(check.exitCode, 1) << check.out;
  EXPECT_NE(check.out.find("the page requested http://example.invalid/x.png"), std::string::npos) << check.out;
  EXPECT_NE(check.out.find("background alone"), std::string::npos) << check.out;
}

// Sets made from a real speed run with 3% noise: six runs (the base),
// six with the CPU loop and the file churn twice as fast, and one run with
// memory and volume 1.6 times slower, whose single MEM.AllocClear sample
// (and volume samples) cannot tell anything.
void WriteSets() {
  // A committed real run, so that the sets are the same every time.
  std::vector<std::string> lines =
      SplitLines(ReadWholeFile(std::string(MARNOSCOPE_SOURCE_DIR) + "/docs/compare-runs/linux-1.txt"));
  Noise noise(19);
  std::string base, fast, slow;
  for (int i = 0; i < 6; ++i) base += NoisyRun(lines, noise);
  for (int i = 0; i < 6; ++i) fast += NoisyRun(lines, noise, {0.5, 0.5, 1, 1});
  slow = NoisyRun(lines, noise, {1, 1, 1.6, 1.6});
  WriteFile("base.txt", base);
  WriteFile("fast.txt", fast);
  WriteFile("slow.txt", slow);
}

// The repetitions pooled (--sample repetition), so that slow.txt's one run
// tells its memory passes but not its single MEM.AllocClear sample: both
// kinds of bar in one set.
TEST_F(ReportPagesTest, RatioChartsHaveALogAxisErrorBarsAndPaleBarsForNoClearDifference) {
  WriteSets();
  CommandResult html = RunShell(kReport + " html --sample repetition page.html base.txt fast.txt slow.txt");
  ASSERT_EQ(html.exitCode, 0) << html.err;
  CommandResult json =
      RunShell(kReport + " compare --sample repetition --json base.txt fast.txt slow.txt > comparison.json");
  ASSERT_EQ(json.exitCode, 0) << json.err;
  nlohmann::json comparison = nlohmann::json::parse(ReadWholeFile("comparison.json"));
  ASSERT_EQ(comparison["sets"][0]["runs"], 6);
  ASSERT_EQ(comparison["sets"][2]["runs"], 1);
  // The document is what its schema says, members in order.
  CommandResult schema = RunShell("/usr/bin/python3 " + Support("check_comparison.py") + " " +
                                  ShellQuote(std::string(MARNOSCOPE_SOURCE_DIR) +
                                             "/docs/marnoscope-comparison-3.schema.json") +
                                  " comparison.json");
  EXPECT_EQ(schema.exitCode, 0) << schema.out << schema.err;

  // On the log axis: every bar from 1 to its ratio, pale where there is no
  // clear difference, with its error bar.
  CommandResult bars = RunShell("/usr/bin/python3 " + Support("check_bars.py") + " page.html comparison.json");
  EXPECT_EQ(bars.exitCode, 0) << bars.out << bars.err;
  int checked = 0, errorBars = 0, pale = 0;
  ASSERT_EQ(sscanf(bars.out.c_str(), "bars_checked=%d error_bars_checked=%d pale_bars=%d", &checked, &errorBars, &pale),
            3)
      << bars.out;
  int withRatio = 0, clear = 0;
  for (const auto& f : comparison["figures"])
    for (size_t s = 1; s < 3; ++s)
      if (f["sets"][s].contains("ratio")) {
        ++withRatio;
        clear += f["sets"][s]["verdict"] == "better" || f["sets"][s]["verdict"] == "worse";
      }
  EXPECT_EQ(checked, withRatio);
  EXPECT_EQ(pale, withRatio - clear);
  EXPECT_GE(clear, 2 + 2 + 10) << bars.out;  // fast.txt's CPU loop and churn, slow.txt's memory passes
  // Every interval tall enough to see has its error bar (check_bars.py);
  // how many are that tall depends on the real run's own spread.
  EXPECT_GT(errorBars, 0) << bars.out;
  EXPECT_GT(pale, 0);
  // The same check refuses the bars of other ratios and other verdicts.
  nlohmann::json wrong = comparison;
  for (auto& f : wrong["figures"])
    if (f["label"] == "CPU.t1") f["sets"][1]["ratio"] = f["sets"][1]["ratio"].get<double>() * 1.1;
  for (auto& f : wrong["figures"])
    if (f["label"] == "MEM.AllocClear") f["sets"][2]["verdict"] = "worse";
  WriteFile("wrong.json", wrong.dump());
  bars = RunShell("/usr/bin/python3 " + Support("check_bars.py") + " page.html wrong.json");
  EXPECT_EQ(bars.exitCode, 1) << bars.out;
  EXPECT_NE(bars.out.find("CPU CPU.t1 set 2: bar"), std::string::npos) << bars.out;
  EXPECT_NE(bars.out.find("memory MEM.AllocClear set 3: verdict worse, pale bar"), std::string::npos) << bars.out;

  // In the browser: pale bars beside solid ones, in the memory chart too.
  std::string why;
  MARNOSCOPE_SKIP_WITHOUT(HaveChromium(&why), why);
  CommandResult browser = Screenshot("page.html", "shot.png", "net.json");
  ASSERT_EQ(browser.exitCode, 0) << browser.err;
  // The four charts of every run come first, their points a few hundred
  // pixels; then the ratios of CPU, FILE and memory.
  CommandResult shot =
      RunShell("/usr/bin/python3 " + Support("check_page.py") + " --least 100 page.html shot.png net.json");
  EXPECT_EQ(shot.exitCode, 0) << shot.out << shot.err;
  size_t at = shot.out.find("pale_pixels=[");
  ASSERT_NE(at, std::string::npos) << shot.out;
  int memoryPale = 0;
  ASSERT_EQ(sscanf(shot.out.c_str() + at, "pale_pixels=[%*d, %*d, %*d, %*d, %*d, %*d, %d", &memoryPale), 1)
      << shot.out;
  EXPECT_GT(memoryPale, 100) << shot.out;  // the MEM.AllocClear bar of slow.txt
}

TEST_F(ReportPagesTest, ThePageSummarisesTheMachineAndHoldsTheComparison) {
  CommandResult html = RunShell(kReport + " html page.html speed.txt memspeed.txt cpu.txt");
  ASSERT_EQ(html.exitCode, 0) << html.err;
  std::string page = ReadWholeFile("page.html");
  CommandResult markup = RunShell("/usr/bin/python3 " + Support("check_page.py") + " page.html");
  EXPECT_EQ(markup.exitCode, 0) << markup.out;

  // What the report says, read here from its lines.
  std::string report = ReadWholeFile("cpu.txt");
  std::string vendor = Field(report, "CPU: ");
  std::string brand = Field(report, "Brand String: ");
  ASSERT_NE(vendor, "");
  EXPECT_NE(page.find("<th>vendor</th><td>" + vendor + "</td>"), std::string::npos);
  if (!brand.empty()) {
    EXPECT_NE(page.find("<th>brand string</th><td>" + brand + "</td>"), std::string::npos);
  }
  unsigned type, family, model, stepping, extFamily, extModel;
  ASSERT_EQ(sscanf(Field(report, " Processor Type=").c_str(),
                   "%x (%*[^)]) Family Id=%x Model=%x Stepping Id=%x Extended Family Id=%x Extended Model Id=%x",
                   &type, &family, &model, &stepping, &extFamily, &extModel),
            6);
  unsigned shownFamily = family == 15 ? family + extFamily : family;
  unsigned shownModel = family == 6 || family == 15 ? (extModel << 4) + model : model;
  EXPECT_NE(page.find("family " + std::to_string(shownFamily) + ", model " + std::to_string(shownModel) +
                      ", stepping " + std::to_string(stepping)),
            std::string::npos);
  std::string features = page.substr(page.find("<th>features</th><td>") + 21);
  features = " " + features.substr(0, features.find("</td>")) + " ";
  for (const char* list : {"Features(1):", "Features(2):", "Features(3):"}) {
    std::istringstream names(Field(report, list));
    for (std::string name; names >> name;)
      EXPECT_NE(features.find(" " + name + " "), std::string::npos) << name << " not in " << features;
  }

  // The table: every row of the comparison with the values compare gives.
  CommandResult json = RunShell(kReport + " compare --json speed.txt memspeed.txt");
  ASSERT_EQ(json.exitCode, 0) << json.err;
  nlohmann::json comparison = nlohmann::json::parse(json.out);
  ASSERT_GE(comparison["figures"].size(), 5u + 13u);
  for (const auto& figure : comparison["figures"])
    EXPECT_NE(page.find("<tr><td>" + figure["label"].get<std::string>() + "</td><td>" +
                        figure["unit"].get<std::string>() + "</td>"),
              std::string::npos)
        << figure["label"];
  // A table per set: the base's, then memspeed.txt's beside it.
  EXPECT_NE(page.find("<th colspan=\"3\">speed.txt (1 run)</th>"), std::string::npos);
  const size_t second = page.find("<th colspan=\"8\">memspeed.txt (1 run) against speed.txt</th>");
  ASSERT_NE(second, std::string::npos);
  EXPECT_NE(page.find("<th>ratio 95% interval</th><th>p</th><th>p adjusted</th><th>verdict</th>"), std::string::npos);
  EXPECT_NE(page.find("missing: not measured by memspeed"), std::string::npos);
  // Each memory row's interval, p-values and verdict as compare gives them.
  int rows = 0;
  for (const auto& figure : comparison["figures"]) {
    const auto& other = figure["sets"][1];
    if (!other.contains("verdict")) continue;
    ++rows;
    std::string label = figure["label"];
    size_t row = page.find("<tr><td>" + label + "</td>", second);
    ASSERT_NE(row, std::string::npos) << label;
    std::string cells = page.substr(row, page.find("</tr>", row) - row);
    static const std::map<std::string, std::string> shown = {
        {"better", "better"}, {"worse", "worse"}, {"same", "~"}, {"too_few", "too few"}};
    EXPECT_NE(cells.find("<td class=\"verdict " + other["verdict"].get<std::string>() + "\">" +
                         shown.at(other["verdict"])),
              std::string::npos)
        << cells;
    char p[32];
    double value = other["p_value"];
    if (value < 0.001)
      std::snprintf(p, sizeof p, "&lt;0.001");
    else
      std::snprintf(p, sizeof p, "%.3f", value);
    EXPECT_NE(cells.find(std::string("<td class=\"number\">") + p + "</td>"), std::string::npos) << cells;
  }
  EXPECT_GE(rows, 10);
  EXPECT_EQ(Listing(), "cpu.txt\nmemspeed.txt\npage.html\nspeed.txt\n");  // nothing beside the page
}

TEST_F(ReportPagesTest, HostileFileNamesAndBrandStringsStayText) {
  const std::string quoteName = "\"; system(\"touch x\"); \"";
  const std::string scriptName = "<script>x</script>.txt";
  // A file name cannot hold a slash: this one is a directory and a file.
  ASSERT_EQ(RunShell("mv speed.txt " + ShellQuote(quoteName) + " && mkdir '<script>x<' && mv memspeed.txt " +
                     ShellQuote(scriptName))
                .exitCode,
            0);
  // A CPUID report whose brand string tries the same.
  std::string report = ReadWholeFile("cpu.txt");
  size_t brand = report.find("Brand String: ");
  ASSERT_NE(brand, std::string::npos);
  size_t end = report.find('\n', brand);
  report.replace(brand, end - brand, "Brand String: '`touch y`' \"; system(\"touch y\"); \" <script>alert(1)</script>");
  WriteFile("cpu.txt", report);
  const std::string files = ShellQuote(quoteName) + " " + ShellQuote(scriptName) + " cpu.txt";

  CommandResult html = RunShell(kReport + " html page.html " + files);
  ASSERT_EQ(html.exitCode, 0) << html.err;
  CommandResult plot = RunShell(kReport + " plot chart.svg " + files);
  ASSERT_EQ(plot.exitCode, 0) << plot.err;
  CommandResult compare = RunShell(kReport + " compare " + ShellQuote(quoteName) + " " + ShellQuote(scriptName));
  ASSERT_EQ(compare.exitCode, 0) << compare.err;
  EXPECT_NE(compare.out.find(scriptName), std::string::npos);

  // No command ran, nothing else was written.
  EXPECT_EQ(Listing(), quoteName + "\n<script>x<\nchart.svg\ncpu.txt\npage.html\n");
  EXPECT_EQ(RunShell("ls -A '<script>x<'").out, "script>.txt\n");
  // The page has no script element; the names are shown as text.
  CommandResult markup = RunShell("/usr/bin/python3 " + Support("check_page.py") + " page.html");
  EXPECT_EQ(markup.exitCode, 0) << markup.out;
  std::string page = ReadWholeFile("page.html");
  EXPECT_EQ(page.find("<script"), std::string::npos);
  EXPECT_NE(page.find("&lt;script&gt;x&lt;/script&gt;.txt"), std::string::npos);
  EXPECT_NE(page.find("&quot;; system(&quot;touch x&quot;); &quot;"), std::string::npos);
  EXPECT_NE(page.find("&lt;script&gt;alert(1)&lt;/script&gt;"), std::string::npos);
  // In gnuplot's charts, on the page and alone, the names are text nodes.
  EXPECT_NE(page.find("<text>&lt;script>x&lt;/script>.txt</text>"), std::string::npos);
  EXPECT_NE(page.find("<text>\"; system(\"touch x\"); \"</text>"), std::string::npos);
  CommandResult svg = RunShell(
      "/usr/bin/python3 -c 'import sys, xml.etree.ElementTree as E; t = E.parse(sys.argv[1]); "
      "print(sum(e.tag.endswith(\"script\") for e in t.iter())); print(\"\\n\".join(e.text or \"\" for e in t.iter() "
      "if e.tag.endswith(\"}text\")))' chart.svg");
  ASSERT_EQ(svg.exitCode, 0) << svg.err;
  std::vector<std::string> texts = SplitLines(svg.out);
  ASSERT_FALSE(texts.empty());
  EXPECT_EQ(texts[0], "0");  // no script element
  auto has = [&](const std::string& text) {
    for (const std::string& t : texts)
      if (t.find(text) != std::string::npos) return true;
    return false;
  };
  EXPECT_TRUE(has(scriptName)) << svg.out;
  EXPECT_TRUE(has(quoteName)) << svg.out;
  EXPECT_TRUE(has("'`touch y`' \"; system(\"touch y\"); \" <script>alert(1)</script>")) << svg.out;
}

// Three sets of five real memspeed runs (the README's): every bar, interval
// and point of every chart inside its frame, and each run of each set a
// point at each figure. The check refuses a chart whose point is gone.
TEST_F(ReportPagesTest, EveryChartHoldsItsValuesAndEveryRunIsAPoint) {
  const std::string runs = std::string(MARNOSCOPE_SOURCE_DIR) + "/docs/compare-runs/";
  ASSERT_EQ(RunShell("cp " + ShellQuote(runs) + "quiet-a.txt " + ShellQuote(runs) + "stream.txt " + ShellQuote(runs) +
                     "quiet-b.txt .").exitCode,
            0);
  const std::string sets = " quiet-a.txt stream.txt quiet-b.txt";
  ASSERT_EQ(RunShell(kReport + " html page.html" + sets).exitCode, 0);
  ASSERT_EQ(RunShell(kReport + " plot chart.svg" + sets).exitCode, 0);
  ASSERT_EQ(RunShell(kReport + " compare --json" + sets + " > comparison.json").exitCode, 0);
  nlohmann::json comparison = nlohmann::json::parse(ReadWholeFile("comparison.json"));
  int figures = 0;
  for (const auto& f : comparison["figures"]) figures += f["sets"][0].contains("median");
  ASSERT_GE(figures, 20);

  CommandResult page = RunShell("/usr/bin/python3 " + Support("check_charts.py") + " page.html comparison.json");
  EXPECT_EQ(page.exitCode, 0) << page.out << page.err;
  EXPECT_NE(page.out.find("points_checked=" + std::to_string(3 * 5 * figures)), std::string::npos) << page.out;
  CommandResult plot = RunShell("/usr/bin/python3 " + Support("check_charts.py") + " chart.svg");
  EXPECT_EQ(plot.exitCode, 0) << plot.out << plot.err;

  std::string cut = ReadWholeFile("page.html");
  cut.erase(cut.find("<use xlink:href='#gpPt6'", cut.find("every run of each set")), 1);  // no longer a point
  WriteFile("cut.html", cut);
  CommandResult refused = RunShell("/usr/bin/python3 " + Support("check_charts.py") + " cut.html comparison.json");
  EXPECT_EQ(refused.exitCode, 1) << refused.out;
  EXPECT_NE(refused.out.find("MEM.AllocClear set 1: 4 points for 5 runs"), std::string::npos) << refused.out;
}

// The page at 1320 pixels in Chromium, with 1, 2, 3 and 5 sets: nothing
// beyond the window, so no horizontal scrollbar.
TEST_F(ReportPagesTest, ThePageFitsTheWindowWithAnyNumberOfSets) {
  std::string why;
  MARNOSCOPE_SKIP_WITHOUT(HaveChromium(&why), why);
  const std::string runs = std::string(MARNOSCOPE_SOURCE_DIR) + "/docs/compare-runs/";
  const std::vector<std::string> files = {"quiet-a.txt", "stream.txt", "quiet-b.txt", "linux-1.txt", "linux-2.txt"};
  for (size_t count : {1, 2, 3, 5}) {
    SCOPED_TRACE(std::to_string(count) + " sets");
    std::string sets;
    for (size_t f = 0; f < count; ++f) sets += " " + ShellQuote(runs + files[f]);
    const std::string name = "page-" + std::to_string(count) + ".html";
    CommandResult html = RunShell(kReport + " html " + name + sets);
    ASSERT_EQ(html.exitCode, 0) << html.err;
    int scroll = 0, client = 0;
    ASSERT_TRUE(PageWidths(name, 1320, &scroll, &client, &why)) << why;
    EXPECT_GT(client, 1200);
    EXPECT_LE(scroll, client);
  }
}

TEST_F(ReportPagesTest, PlotDrawsEveryHeadlineFigureNormalisedToTheFirstRun) {
  // The chart replaces what was there, a link too, without writing through it.
  WriteFile("elsewhere.txt", "not a chart\n");
  ASSERT_EQ(symlink("elsewhere.txt", "chart.svg"), 0);
  CommandResult plot = RunShell(kReport + " plot chart.svg speed.txt memspeed.txt");
  ASSERT_EQ(plot.exitCode, 0) << plot.err;
  EXPECT_EQ(plot.out + plot.err, "");
  EXPECT_EQ(ReadWholeFile("elsewhere.txt"), "not a chart\n");
  EXPECT_EQ(RunShell("test -f chart.svg && ! test -L chart.svg").exitCode, 0);
  EXPECT_EQ(Listing(), "chart.svg\ncpu.txt\nelsewhere.txt\nmemspeed.txt\nspeed.txt\n");  // no temporary file
  std::string svg = ReadWholeFile("chart.svg");
  CommandResult json = RunShell(kReport + " compare --json speed.txt memspeed.txt");
  nlohmann::json comparison = nlohmann::json::parse(json.out);
  // Every figure the base has is a tick of the chart; each run has bars.
  int ticks = 0;
  for (const auto& figure : comparison["figures"]) {
    if (!figure["sets"][1].contains("ratio")) continue;
    ++ticks;
    EXPECT_NE(svg.find("<text>" + figure["label"].get<std::string>() + "</text>"), std::string::npos)
        << figure["label"];
  }
  // The memory figures both runs have.
  EXPECT_GE(ticks, 8);
  for (const char* group : {"gnuplot_plot_1", "gnuplot_plot_2"}) {
    size_t at = svg.find(std::string("<g id=\"") + group + "\"");
    ASSERT_NE(at, std::string::npos) << group;
    EXPECT_NE(svg.find("<polygon", at), std::string::npos) << group;
  }
  EXPECT_NE(svg.find("<text>ratio to speed.txt (higher is better, log scale)</text>"), std::string::npos);
  EXPECT_NE(svg.find("<text>memspeed.txt</text>"), std::string::npos);
}

TEST_F(ReportPagesTest, WithoutGnuplotHtmlAndPlotFailNamingThePackageAndCompareStillWorks) {
  WriteFile("old.html", "the page before\n");
  const std::string noGnuplot = "PATH=/nonexistent ";
  struct Case {
    std::string command;
    std::string out;
  } cases[] = {
      {" html old.html speed.txt memspeed.txt", "old.html"},
      {" html new.html speed.txt", "new.html"},
      {" plot new.svg speed.txt cpu.txt", "new.svg"},
  };
  for (const Case& k : cases) {
    CommandResult r = RunShell(noGnuplot + kReport + k.command);
    EXPECT_EQ(r.exitCode, 1) << k.command;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(SplitLines(r.err).size(), 1u) << r.err;
    EXPECT_NE(r.err.find("gnuplot"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("gnuplot-nox"), std::string::npos) << r.err;
  }
  EXPECT_EQ(ReadWholeFile("old.html"), "the page before\n");  // left whole
  EXPECT_EQ(Listing(), "cpu.txt\nmemspeed.txt\nold.html\nspeed.txt\n");

  CommandResult compare = RunShell(noGnuplot + kReport + " compare speed.txt memspeed.txt");
  EXPECT_EQ(compare.exitCode, 0) << compare.err;
  EXPECT_NE(compare.out.find("  CPU.t1 "), std::string::npos) << compare.out;
  EXPECT_NE(compare.out.find("  MEM.General t1 "), std::string::npos) << compare.out;
}

TEST_F(ReportPagesTest, AGnuplotThatFailsLeavesNoFileAndItsMessageIsShown) {
  // A stand-in on PATH: the real gnuplot does not fail on these scripts.
  ASSERT_EQ(RunShell("mkdir bin").exitCode, 0);
  WriteFile("bin/gnuplot",
            "#!/bin/sh\n"
            "cat >/dev/null\n"
            "printf '<svg>half'\n"
            "echo 'gnuplot> plot' >&2\n"
            "echo '         line 9: no such terminal' >&2\n"
            "exit 1\n");
  ASSERT_EQ(RunShell("chmod +x bin/gnuplot").exitCode, 0);
  WriteFile("old.svg", "before\n");
  std::string here = RunShell("pwd").out;
  here.pop_back();
  const std::string path = "PATH=" + ShellQuote(here + "/bin") + ":/usr/bin:/bin ";
  for (const char* command : {" plot old.svg speed.txt", " html new.html speed.txt"}) {
    CommandResult r = RunShell(path + kReport + command);
    EXPECT_EQ(r.exitCode, 1) << command;
    EXPECT_EQ(r.err, "marnoscope-report: gnuplot failed (exit status 1): line 9: no such terminal\n") << command;
  }
  EXPECT_EQ(ReadWholeFile("old.svg"), "before\n");
  EXPECT_EQ(Listing(), "bin\ncpu.txt\nmemspeed.txt\nold.svg\nspeed.txt\n");
}

TEST_F(ReportPagesTest, WhatCannotBeComparedOrWrittenIsOneClearError) {
  struct Case {
    std::string command;
    int exitCode;
    std::string message;
  } cases[] = {
      {" compare speed.txt cpu.txt", 2, "cpu.txt: a cpuid report has no benchmark figures to compare"},
      {" compare speed.txt nonexistent.txt", 2, "nonexistent.txt: cannot open"},
      {" compare", 106, "BASE is required"},
      {" compare -o no/such/dir/table.txt speed.txt", 1, "no/such/dir/table.txt: cannot create"},
      {" html page.html garbage.txt", 2, "garbage.txt:1: "},
      {" html page.html cpu.txt", 2, "html: no speed or memspeed run among the files"},
      {" plot no/such/dir/chart.svg speed.txt", 1, "no/such/dir/chart.svg: cannot create"},
      {" html no/such/dir/page.html speed.txt", 1, "no/such/dir/page.html: cannot create"},
  };
  WriteFile("garbage.txt", "this is no result line\n");
  for (const Case& k : cases) {
    CommandResult r = RunShell(kReport + k.command);
    EXPECT_EQ(r.exitCode, k.exitCode) << k.command << ": " << r.err;
    EXPECT_NE(r.err.find(k.message), std::string::npos) << k.command << ": " << r.err;
    EXPECT_EQ(r.out, "") << k.command;
  }
  EXPECT_EQ(Listing(), "cpu.txt\ngarbage.txt\nmemspeed.txt\nspeed.txt\n");
}
