// The statistics of sets of runs against scipy.stats (Debian's python3-scipy
// run by /usr/bin/python3): the U statistic and its exact and asymptotic
// p-values with and without ties, the Benjamini-Hochberg adjustment, the
// ranks of the median's interval, the Wilcoxon signed-rank test of paired
// differences with its exact and approximate p-values, with zeros and ties,
// and the interval of their centre; and the Hodges-Lehmann interval against
// a listing of every difference. The history's change test against R's
// maxstat (Debian's r-cran-maxstat: maxstat.test with Wilcoxon scores and
// the Lau94 p-value) and calibrated on series whose answer is known;
// Fisher's exact test against scipy.stats.fisher_exact.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iomanip>
#include <sstream>
#include <tuple>
#include <random>

#include "results/statistics/statistics.h"
#include "support/test_support.h"

using namespace marnoscope::results;

namespace {

struct Pair {
  std::vector<double> x, y;
  std::string what;
};

// Sample pairs of sizes 1 to 50, equal and not, with and without ties, the
// same distribution and shifted; deterministic (raw mt19937 output).
std::vector<Pair> SamplePairs() {
  std::mt19937 random(20261224);
  auto uniform = [&] { return double(random()) / 4294967296.0; };
  const std::pair<int, int> sizes[] = {{1, 1},  {1, 2},  {2, 2},  {1, 7},  {3, 3},  {3, 5},  {4, 4},  {5, 5},
                                       {2, 9},  {6, 6},  {7, 8},  {8, 8},  {8, 9},  {9, 8},  {8, 50}, {9, 9},
                                       {10, 12}, {5, 40}, {16, 16}, {20, 20}, {13, 31}, {50, 3}, {50, 50}, {1, 50},
                                       {30, 45}, {11, 2}};
  std::vector<Pair> pairs;
  for (auto [n1, n2] : sizes) {
    for (int variant = 0; variant < 4; ++variant) {
      // 0: continuous, same; 1: continuous, shifted; 2: integers with many
      // ties; 3: ties and a shift.
      bool tied = variant >= 2;
      double shift = variant % 2 ? 0.35 : 0;
      Pair p;
      p.what = std::to_string(n1) + " vs " + std::to_string(n2) + " variant " + std::to_string(variant);
      for (int i = 0; i < n1; ++i) p.x.push_back(tied ? std::floor(uniform() * 6) : uniform());
      for (int i = 0; i < n2; ++i) p.y.push_back(tied ? std::floor((uniform() + shift) * 6) : uniform() + shift);
      pairs.push_back(p);
    }
  }
  // Every value the same; and samples that do not overlap.
  pairs.push_back({{3, 3, 3}, {3, 3, 3, 3}, "all tied"});
  pairs.push_back({{1, 2, 3, 4, 5}, {6, 7, 8, 9, 10}, "apart, exact"});
  pairs.push_back({{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, {11, 12, 13, 14, 15, 16, 17, 18, 19, 20}, "apart, asymptotic"});
  return pairs;
}

bool HaveScipy() { return RunShell("/usr/bin/python3 -c 'import scipy.stats'").exitCode == 0; }

void ExpectRelativelyNear(double ours, double theirs, double tolerance, const std::string& what) {
  double scale = std::max(std::fabs(theirs), 1e-300);
  EXPECT_LE(std::fabs(ours - theirs) / scale, tolerance) << what << ": ours " << ours << ", scipy " << theirs;
}

// Paired differences: 1 to 60 of them, all of one sign, mixed, shifted,
// with zeros and with ties (which R and scipy both take to the normal
// approximation); deterministic.
std::vector<std::vector<double>> SampleDifferences() {
  std::mt19937 random(20261225);
  auto uniform = [&] { return double(random()) / 4294967296.0; };
  std::vector<std::vector<double>> cases;
  for (int n : {1, 2, 3, 5, 6, 7, 8, 10, 12, 16, 20, 30, 49, 50, 60}) {
    for (int variant = 0; variant < 4; ++variant) {
      // 0: centred; 1: shifted; 2: integers with ties and zeros; 3: positive.
      std::vector<double> d;
      for (int i = 0; i < n; ++i) {
        double u = uniform() - 0.5;
        d.push_back(variant == 0 ? u : variant == 1 ? u + 0.3 : variant == 2 ? std::round(u * 6) : std::fabs(u) + 0.01);
      }
      cases.push_back(d);
    }
  }
  cases.push_back({0, 0, 0});
  cases.push_back({0.1, -0.2, 0, 0.3, 0.4, 0.5});
  return cases;
}

class StatisticsTest : public TempDirTest {};

// The peer's answers to `request` (tests/support/scipy_statistics.py), in
// the test's folder.
bool AskScipy(const nlohmann::json& request, nlohmann::json* answer) {
  std::ofstream("request.json") << request.dump();
  CommandResult peer = RunShell("/usr/bin/python3 " + ShellQuote(std::string(MARNOSCOPE_SOURCE_DIR) +
                                                              "/tests/support/scipy_statistics.py") +
                                " < request.json");
  EXPECT_EQ(peer.exitCode, 0) << peer.err;
  if (peer.exitCode != 0) return false;
  *answer = nlohmann::json::parse(peer.out);
  return true;
}

}  // namespace

TEST_F(StatisticsTest, UTestAdjustmentAndMedianRanksEqualScipys) {
  MARNOSCOPE_SKIP_WITHOUT(HaveScipy(), "no scipy for /usr/bin/python3 (Debian python3-scipy)");
  std::vector<Pair> pairs = SamplePairs();
  nlohmann::json request;
  request["pairs"] = nlohmann::json::array();
  std::vector<double> ps;
  std::vector<UTest> ours;
  for (Pair& p : pairs) {
    request["pairs"].push_back({{"x", p.x}, {"y", p.y}});
    std::sort(p.x.begin(), p.x.end());
    std::sort(p.y.begin(), p.y.end());
    ours.push_back(MannWhitneyU(p.x, p.y));
    ps.push_back(ours.back().p);
  }
  // The adjustment of this comparison's p-values, with equal values among them.
  ps.insert(ps.end(), {0.01, 0.01, 0.04, 1.0, 0.0});
  request["p"] = ps;
  std::vector<int> ns;
  for (int n = 1; n <= 200; ++n) ns.push_back(n);
  for (int n : {500, 1000, 4000}) ns.push_back(n);
  request["n"] = ns;
  nlohmann::json answer;
  ASSERT_TRUE(AskScipy(request, &answer));

  int exact = 0, asymptotic = 0, tiedAsymptotic = 0;
  for (size_t i = 0; i < pairs.size(); ++i) {
    const Pair& p = pairs[i];
    EXPECT_EQ(ours[i].u, answer["u"][i].get<double>()) << p.what;
    ExpectRelativelyNear(ours[i].p, answer["p"][i].get<double>(), 1e-9, p.what);
    (ours[i].exact ? exact : asymptotic)++;
    bool tied = std::adjacent_find(p.x.begin(), p.x.end()) != p.x.end() ||
                std::adjacent_find(p.y.begin(), p.y.end()) != p.y.end();
    if (!ours[i].exact && tied) ++tiedAsymptotic;
  }
  // The table reaches both methods, and the tie correction.
  EXPECT_GT(exact, 20);
  EXPECT_GT(asymptotic, 20);
  EXPECT_GT(tiedAsymptotic, 10);

  std::vector<double> adjusted = BenjaminiHochberg(ps);
  for (size_t i = 0; i < ps.size(); ++i)
    ExpectRelativelyNear(adjusted[i], answer["bh"][i].get<double>(), 1e-9, "p " + std::to_string(ps[i]));

  for (size_t i = 0; i < ns.size(); ++i) {
    MedianRanks ranks = MedianIntervalRanks(ns[i]);
    int low = answer["low"][i], high = answer["high"][i];
    if (low == 0) {
      EXPECT_EQ(ranks.low, 0u) << "n " << ns[i];  // too few for an interval
      EXPECT_EQ(ranks.high, 0u) << "n " << ns[i];
    } else {
      EXPECT_EQ(ranks.low, size_t(low)) << "n " << ns[i];
      EXPECT_EQ(ranks.high, size_t(high)) << "n " << ns[i];
    }
  }
  EXPECT_EQ(MedianIntervalRanks(5).low, 0u);
  EXPECT_EQ(MedianIntervalRanks(6).low, 1u);
}

TEST_F(StatisticsTest, SignedRankPAndTheIntervalOfTheCentreEqualScipysAndRs) {
  MARNOSCOPE_SKIP_WITHOUT(HaveScipy(), "no scipy for /usr/bin/python3 (Debian python3-scipy)");
  std::vector<std::vector<double>> cases = SampleDifferences();
  std::vector<SignedRankTest> ours;
  nlohmann::json request = {{"pairs", nlohmann::json::array()}, {"p", nlohmann::json::array()},
                            {"n", nlohmann::json::array()}, {"differences", nlohmann::json::array()}};
  for (const std::vector<double>& d : cases) {
    ours.push_back(WilcoxonSignedRank(d));
    request["differences"].push_back({{"d", d}, {"exact", ours.back().exact}});
  }
  nlohmann::json answer;
  ASSERT_TRUE(AskScipy(request, &answer));
  int exact = 0, approximate = 0, intervals = 0;
  for (size_t i = 0; i < cases.size(); ++i) {
    const std::vector<double>& d = cases[i];
    std::string what = std::to_string(d.size()) + " differences, case " + std::to_string(i);
    ExpectRelativelyNear(ours[i].p, answer["signed_p"][i].get<double>(), 1e-9, what);
    (ours[i].exact ? exact : approximate)++;
    // R's choice: exact below 50 differences with no zero and no tie.
    std::vector<double> sizes;
    for (double v : d) sizes.push_back(std::fabs(v));
    std::sort(sizes.begin(), sizes.end());
    bool zeros = !sizes.empty() && sizes.front() == 0;
    bool ties = std::adjacent_find(sizes.begin(), sizes.end()) != sizes.end();
    EXPECT_EQ(ours[i].exact, d.size() < 50 && !zeros && !ties) << what;
    if (answer["walsh"][i].is_null()) continue;
    ShiftEstimate centre = WalshInterval(d);
    EXPECT_DOUBLE_EQ(centre.interval.low, answer["walsh"][i][0].get<double>()) << what;
    EXPECT_DOUBLE_EQ(centre.interval.high, answer["walsh"][i][1].get<double>()) << what;
    ++intervals;
  }
  EXPECT_GT(exact, 15);
  EXPECT_GT(approximate, 15);
  EXPECT_GT(intervals, 30);
}

// A screen's family of hundreds of thousands is ordered another way than a
// comparison's few: the adjusted values are the same, bit for bit, as by
// the definition (a stable sort), with ties, zeros of both signs, ones and
// the smallest doubles among them.
TEST(Statistics, BenjaminiHochbergOfALargeFamilyIsThatOfItsDefinition) {
  auto byDefinition = [](const std::vector<double>& p) {
    std::vector<size_t> order(p.size());
    for (size_t i = 0; i < p.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return p[a] < p[b]; });
    std::vector<double> adjusted(p.size());
    double running = 1;
    for (size_t r = p.size(); r-- > 0;) {
      running = std::min(running, p[order[r]] * double(p.size()) / double(r + 1));
      adjusted[order[r]] = running;
    }
    return adjusted;
  };
  std::mt19937_64 random(5);
  for (size_t size : {size_t(4095), size_t(4096), size_t(50000)}) {
    std::vector<double> p(size);
    for (double& v : p) {
      switch (random() % 6) {
        case 0: v = 1; break;
        case 1: v = random() % 2 ? 0.0 : -0.0; break;
        case 2: v = double(random() % 20) / 20; break;  // ties
        case 3: v = 5e-324 * double(1 + random() % 3); break;
        default: v = std::ldexp(double(random() >> 11), -53 - int(random() % 40)); break;
      }
    }
    const std::vector<double> expected = byDefinition(p), ours = BenjaminiHochberg(p);
    ASSERT_EQ(ours.size(), expected.size());
    for (size_t i = 0; i < p.size(); ++i) ASSERT_EQ(ours[i], expected[i]) << size << " " << i << " p " << p[i];
  }
}

TEST(Statistics, FivePairsCannotReachFivePercentAndSixCan) {
  // Every difference of one sign: the smallest p, 2 / 2^n.
  EXPECT_DOUBLE_EQ(WilcoxonSignedRank({0.1, 0.2, 0.3, 0.4, 0.5}).p, 0.0625);
  EXPECT_DOUBLE_EQ(SmallestPossibleSignedRankP(5), 0.0625);
  EXPECT_DOUBLE_EQ(WilcoxonSignedRank({-0.1, -0.2, -0.3, -0.4, -0.5, -0.6}).p, 0.03125);
  EXPECT_DOUBLE_EQ(SmallestPossibleSignedRankP(8), 2.0 / 256);
  // Too few for an interval: every Walsh average, the smallest and largest
  // difference.
  ShiftEstimate five = WalshInterval({0.3, -0.1, 0.2, 0.5, 0.4});
  EXPECT_TRUE(five.range);
  EXPECT_DOUBLE_EQ(five.interval.low, -0.1);
  EXPECT_DOUBLE_EQ(five.interval.high, 0.5);
  EXPECT_FALSE(WalshInterval({0.3, -0.1, 0.2, 0.5, 0.4, 0.6}).range);
}

TEST(Statistics, TheMedianIntervalIsTheRangeAndFlaggedBelowSixSamples) {
  MedianEstimate few = EstimateMedian({1, 2, 3, 10, 50});
  EXPECT_TRUE(few.range);
  EXPECT_EQ(few.median, 3);
  EXPECT_EQ(few.interval.low, 1);
  EXPECT_EQ(few.interval.high, 50);
  std::vector<double> twenty;
  for (int i = 1; i <= 20; ++i) twenty.push_back(i);
  MedianEstimate enough = EstimateMedian(twenty);
  EXPECT_FALSE(enough.range);
  EXPECT_EQ(enough.median, 10.5);
  EXPECT_EQ(enough.interval.low, 6);    // ranks 6 and 15 of 20
  EXPECT_EQ(enough.interval.high, 15);
}

TEST(Statistics, SmallestPossiblePIsThatOfSamplesApart) {
  struct Case {
    size_t n1, n2;
  } cases[] = {{1, 1}, {3, 3}, {4, 4}, {5, 5}, {8, 12}, {9, 9}, {20, 20}, {1, 40}};
  for (const Case& k : cases) {
    std::vector<double> x, y;
    for (size_t i = 0; i < k.n1; ++i) x.push_back(double(i));
    for (size_t i = 0; i < k.n2; ++i) y.push_back(double(1000 + i));
    ExpectRelativelyNear(SmallestPossibleP(k.n1, k.n2), MannWhitneyU(x, y).p, 1e-12,
                         std::to_string(k.n1) + " vs " + std::to_string(k.n2));
  }
  EXPECT_EQ(SmallestPossibleP(1, 1), 1);
  EXPECT_NEAR(SmallestPossibleP(4, 4), 2.0 / 70, 1e-15);  // below 0.05 first at four of each
  EXPECT_GT(SmallestPossibleP(3, 3), 0.05);
}

TEST(Statistics, HodgesLehmannBoundsAreTheDifferencesOfTheirRanks) {
  // Against every difference listed and sorted: small samples (exact ranks)
  // and samples large enough for the selection without a listing.
  std::mt19937 random(7);
  auto uniform = [&] { return double(random()) / 4294967296.0; };
  for (auto [n1, n2] : {std::pair<int, int>{6, 7}, {8, 30}, {40, 40}, {300, 400}, {257, 256}}) {
    for (bool tied : {false, true}) {
      std::vector<double> x, y;
      for (int i = 0; i < n1; ++i) x.push_back(tied ? std::floor(uniform() * 5) : uniform());
      for (int i = 0; i < n2; ++i) y.push_back(tied ? std::floor(uniform() * 5 + 1) : uniform() + 0.2);
      std::sort(x.begin(), x.end());
      std::sort(y.begin(), y.end());
      std::vector<double> all;
      for (double b : y)
        for (double a : x) all.push_back(b - a);
      std::sort(all.begin(), all.end());
      for (size_t k : {size_t(1), size_t(2), all.size() / 3, all.size() / 2, all.size() - 1, all.size()})
        EXPECT_EQ(KthDifference(x, y, k), all[k - 1]) << n1 << " vs " << n2 << " k " << k;
      ShiftEstimate shift = HodgesLehmannInterval(x, y);
      EXPECT_FALSE(shift.range);
      EXPECT_TRUE(tied ? shift.interval.low <= shift.interval.high : shift.interval.low < shift.interval.high);
      // The bounds' ranks leave at most 2.5% of U's distribution outside each.
      size_t below = size_t(std::lower_bound(all.begin(), all.end(), shift.interval.low) - all.begin());
      size_t atMost = size_t(std::upper_bound(all.begin(), all.end(), shift.interval.low) - all.begin());
      EXPECT_LT(below, all.size() / 2);
      EXPECT_GT(atMost + 1, size_t(double(all.size()) / 2 - 2.5 * std::sqrt(double(n1) * n2 * (n1 + n2 + 1) / 12)));
    }
  }
  // 1 vs 1: no interval, the one difference.
  ShiftEstimate single = HodgesLehmannInterval({2}, {5});
  EXPECT_TRUE(single.range);
  EXPECT_EQ(single.interval.low, 3);
  EXPECT_EQ(single.interval.high, 3);
}

// The fleet screen's pieces: Student's t far into its tails and at
// fractional degrees of freedom, and the scaled MAD, against scipy; the
// mean best and worst of k values against a listing of every draw.
TEST_F(StatisticsTest, StudentTAndTheScaledMadEqualScipysAndTheMeanBestOfKEveryDraws) {
  MARNOSCOPE_SKIP_WITHOUT(HaveScipy(), "no scipy for /usr/bin/python3 (Debian python3-scipy)");
  nlohmann::json request = {{"pairs", nlohmann::json::array()}, {"p", nlohmann::json::array()},
                            {"n", nlohmann::json::array()}};
  std::vector<std::pair<double, double>> ts;
  for (double df : {1.0, 2.6, 3.3, 7.0, 30.5, 740.0})
    for (double t : {-40.0, -12.0, -6.0, -3.0, -1.0, -0.1, 0.0, 0.5, 2.0, 5.0, 9.0})
      ts.emplace_back(t, df);
  request["t"] = ts;
  std::mt19937 random(20261225);
  std::vector<std::vector<double>> samples;
  for (size_t n : {1, 2, 5, 8, 9, 40, 201}) {
    std::vector<double> x;
    for (size_t i = 0; i < n; ++i) x.push_back(double(random() % 1000) / 37.0);
    samples.push_back(x);
  }
  request["mad"] = samples;
  nlohmann::json answer;
  ASSERT_TRUE(AskScipy(request, &answer));
  for (size_t i = 0; i < ts.size(); ++i)
    ExpectRelativelyNear(StudentTLower(ts[i].first, ts[i].second), answer["t_lower"][i].get<double>(), 1e-9,
                         "t " + std::to_string(ts[i].first) + ", df " + std::to_string(ts[i].second));
  for (size_t i = 0; i < samples.size(); ++i) {
    std::vector<double> sorted = samples[i];
    std::sort(sorted.begin(), sorted.end());
    // scipy scales by 1 / Phi^-1(3/4) = 1.482602...; ours by 1.4826.
    ExpectRelativelyNear(ScaledMad(sorted), answer["mad"][i].get<double>(), 2e-6, "MAD of " + std::to_string(sorted.size()));
  }

  // Every k-subset of up to 12 values, with ties, listed.
  for (const std::vector<double>& values : std::vector<std::vector<double>>{
           {4}, {1, 2}, {3, 1, 2, 5, 4}, {2, 2, 7, 1, 9, 9, 3}, {5, 1, 8, 3, 3, 6, 2, 9, 4, 7, 0, 11}}) {
    std::vector<double> sorted = values;
    std::sort(sorted.begin(), sorted.end());
    const size_t n = sorted.size();
    for (size_t k = 1; k <= n; ++k) {
      double largest = 0, smallest = 0, draws = 0;
      for (unsigned mask = 0; mask < (1u << n); ++mask) {
        if (size_t(__builtin_popcount(mask)) != k) continue;
        double high = -HUGE_VAL, low = HUGE_VAL;
        for (size_t i = 0; i < n; ++i)
          if (mask >> i & 1) high = std::max(high, sorted[i]), low = std::min(low, sorted[i]);
        largest += high, smallest += low, ++draws;
      }
      const std::string what = std::to_string(n) + " values, k " + std::to_string(k);
      EXPECT_NEAR(MeanLargestOf(sorted, k), largest / draws, 1e-9) << what;
      EXPECT_NEAR(MeanSmallestOf(sorted, k), smallest / draws, 1e-9) << what;
    }
  }
}

namespace {

bool HaveRMaxstat() { return RunShell("Rscript -e 'library(maxstat)' >/dev/null 2>&1").exitCode == 0; }

// Heavy-tailed series: log-normal noise, a run at half speed now and then,
// and a step of `step` (a log ratio) from `at` on.
std::vector<double> Series(std::mt19937_64& random, size_t n, size_t at, double step) {
  std::normal_distribution<double> noise(0, 0.08);
  std::uniform_real_distribution<double> uniform(0, 1);
  std::vector<double> series;
  for (size_t i = 0; i < n; ++i) {
    double level = noise(random) + (i >= at ? step : 0);
    if (uniform(random) < 0.02) level += std::log(0.5);
    series.push_back(level);
  }
  return series;
}

}  // namespace

TEST_F(StatisticsTest, TheMaximallySelectedRankStatisticEqualsRsMaxstat) {
  MARNOSCOPE_SKIP_WITHOUT(HaveRMaxstat(), "needs R's maxstat (Debian r-cran-maxstat)");
  std::mt19937_64 random(20270103);
  struct Case {
    size_t n, side, at;
    double step;
    bool ties;
  };
  const Case cases[] = {{8, 4, 4, 0.3, false},  {12, 4, 6, 0.0, false}, {20, 4, 10, 0.1, true},
                        {30, 5, 9, 0.2, false}, {52, 4, 26, 0.1, false}, {52, 4, 45, 0.2, true},
                        {52, 8, 20, -0.1, false}, {104, 4, 70, 0.05, true}};
  std::ofstream script("peer.R");
  script << "suppressPackageStartupMessages(library(maxstat))\n";
  std::vector<std::optional<ChangeTest>> ours;
  for (const Case& c : cases) {
    std::vector<double> y = Series(random, c.n, c.at, c.step);
    if (c.ties)
      for (double& v : y) v = std::round(v * 20) / 20;
    ours.push_back(MaxRankChangeTest(y, c.side));
    std::ostringstream values;
    for (size_t i = 0; i < y.size(); ++i) values << (i ? "," : "") << std::setprecision(17) << y[i];
    // The split after the k-th run is the cut x <= k; maxstat takes the
    // cuts from floor(n minprop) runs to floor(n maxprop).
    script << "d <- data.frame(y = c(" << values.str() << "), x = 1:" << c.n << ")\n"
           << "t <- maxstat.test(y ~ x, data = d, smethod = 'Wilcoxon', pmethod = 'Lau94', minprop = "
           << (double(c.side) + 0.5) / double(c.n) << ", maxprop = " << (double(c.n - c.side) + 0.5) / double(c.n)
           << ")\n"
           << "cat(sprintf('%.12g %d %.12g\\n', t$statistic, as.integer(t$estimate), t$p.value))\n";
  }
  script.close();
  CommandResult peer = RunShell("Rscript peer.R");
  ASSERT_EQ(peer.exitCode, 0) << peer.err;
  std::istringstream answers(peer.out);
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE("n " + std::to_string(cases[i].n) + ", step at " + std::to_string(cases[i].at));
    double statistic = 0, p = 0;
    int cut = 0;
    ASSERT_TRUE(answers >> statistic >> cut >> p);
    ASSERT_TRUE(ours[i]);
    EXPECT_NEAR(std::fabs(ours[i]->statistic), statistic, 1e-9 * statistic);
    EXPECT_EQ(ours[i]->split, size_t(cut));
    EXPECT_NEAR(ours[i]->p, std::clamp(p, 0.0, 1.0), 1e-9 + 1e-9 * p);
  }
}

TEST(ChangeTest, OnSeriesOfNoChangeItIsNoMoreOftenSmallThanItsLevelAndItFindsAStepsPlace) {
  std::mt19937_64 random(7);
  // No change: P(p <= a) <= a at each level, within the draws' own noise.
  const int kSeries = 4000;
  int below[3] = {0, 0, 0};
  const double levels[3] = {0.01, 0.05, 0.2};
  for (int s = 0; s < kSeries; ++s) {
    std::optional<ChangeTest> test = MaxRankChangeTest(Series(random, 52, 0, 0), 4);
    ASSERT_TRUE(test);
    for (int l = 0; l < 3; ++l) below[l] += test->p <= levels[l];
  }
  for (int l = 0; l < 3; ++l) {
    const double allowed = levels[l] * kSeries + 3 * std::sqrt(levels[l] * kSeries);
    EXPECT_LE(below[l], allowed) << "p <= " << levels[l];
    // Not so conservative that it never speaks.
    EXPECT_GE(below[l], levels[l] * kSeries / 4) << "p <= " << levels[l];
  }
  // A 20% step at week 30 of 52: found at its place, or one run off, nearly always.
  int placed = 0, significant = 0;
  for (int s = 0; s < 200; ++s) {
    std::optional<ChangeTest> test = MaxRankChangeTest(Series(random, 52, 30, std::log(0.8)), 4);
    ASSERT_TRUE(test);
    placed += test->split >= 29 && test->split <= 31;
    significant += test->p <= 0.001;
    EXPECT_LT(test->statistic, 0);  // the later runs rank lower
  }
  EXPECT_GE(placed, 180);
  EXPECT_GE(significant, 190);
}

TEST(ChangeTest, TooShortOrAllOneIsNoTest) {
  EXPECT_FALSE(MaxRankChangeTest({1, 2, 3, 4, 5, 6, 7}, 4));
  EXPECT_FALSE(MaxRankChangeTest(std::vector<double>(10, 3.0), 4));
  EXPECT_FALSE(MaxRankChangeTest({1, 2}, 0));
  std::optional<ChangeTest> apart = MaxRankChangeTest({1, 1.1, 0.9, 1, 2, 2.1, 1.9, 2}, 4);
  ASSERT_TRUE(apart);
  EXPECT_EQ(apart->split, 4u);
}

TEST_F(StatisticsTest, FishersExactTestAndTheBinomialTailEqualScipys) {
  MARNOSCOPE_SKIP_WITHOUT(HaveScipy(), "no scipy for /usr/bin/python3 (Debian python3-scipy)");
  const std::vector<std::array<int64_t, 4>> tables = {
      {35, 1, 2, 182}, {0, 5, 3, 10}, {5, 0, 0, 5}, {1, 0, 0, 0}, {0, 0, 0, 0}, {3, 3, 3, 3},
      {36, 0, 0, 184}, {2, 10, 40, 200}, {12, 30, 1, 400}, {200, 800, 300, 9000}};
  const std::vector<std::tuple<int64_t, int64_t, double>> binomial = {
      {3, 4, 0.05}, {4, 4, 0.08}, {1, 10, 0.3}, {0, 5, 0.5}, {36, 220, 0.02}, {7, 7, 1.0}, {2, 100, 1e-6}};
  nlohmann::json request = {{"pairs", nlohmann::json::array()}, {"p", nlohmann::json::array()},
                            {"n", nlohmann::json::array()}, {"fisher", tables}, {"binomial", nlohmann::json::array()}};
  for (const auto& [k, n, q] : binomial) request["binomial"].push_back({k, n, q});
  nlohmann::json answer;
  ASSERT_TRUE(AskScipy(request, &answer));
  for (size_t i = 0; i < tables.size(); ++i) {
    const auto& t = tables[i];
    const double expected = answer["fisher"][i].get<double>();
    ExpectRelativelyNear(FisherExactGreater(t[0], t[1], t[2], t[3]), expected, 1e-9,
                         "table " + std::to_string(i));
  }
  for (size_t i = 0; i < binomial.size(); ++i) {
    const auto& [k, n, q] = binomial[i];
    ExpectRelativelyNear(BinomialAtLeast(k, n, q), answer["binomial"][i].get<double>(), 1e-9,
                         "binomial " + std::to_string(i));
  }
}
