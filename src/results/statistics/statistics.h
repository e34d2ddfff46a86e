// The statistics of sets of runs, computed here once for every writer:
// medians and their distribution-free intervals, the Mann-Whitney U test
// of two samples, the Hodges-Lehmann interval of their shift, the
// Wilcoxon signed-rank test of paired differences with the Hodges-Lehmann
// interval of their centre, and the Benjamini-Hochberg adjustment of a
// comparison's p-values.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace marnoscope::results {

struct Interval {
  double low = 0;
  double high = 0;
};

// The median of sorted values (the mean of the middle two for an even count).
double MedianOfSorted(const std::vector<double>& sorted);

// The 1-based ranks of the order statistics that bound a distribution-free
// interval of the median at `confidence`: [x(low), x(high)] covers the
// median with at least that probability. low is the confidence's lower
// binomial quantile (Bin(n, 1/2)), high = n + 1 - low. Both are 0 where n is
// too small for any such interval (below 6 samples at 95%).
struct MedianRanks {
  size_t low = 0;
  size_t high = 0;
};
MedianRanks MedianIntervalRanks(size_t n, double confidence = 0.95);

// One sample's median with its 95% interval; `range` where there are too
// few samples for one and the interval is the samples' range instead.
struct MedianEstimate {
  size_t n = 0;
  double median = 0;
  Interval interval;
  bool range = false;
};
// `sorted` must be sorted and not empty.
MedianEstimate EstimateMedian(const std::vector<double>& sorted);

// The two-sided Mann-Whitney U test of samples x and y, decided as
// scipy.stats.mannwhitneyu(method="auto") decides: the exact distribution
// of U where the smaller sample has at most 8 values and no value is tied,
// the normal approximation with tie and continuity correction otherwise.
// u is the statistic of x (the number of pairs in which x is larger, ties
// counting a half).
struct UTest {
  double u = 0;
  double p = 1;
  bool exact = false;
  bool ties = false;  // some value is in both samples, or twice in one
};
// Both samples sorted and not empty.
UTest MannWhitneyU(const std::vector<double>& x, const std::vector<double>& y);

// P(U <= k) for k from 0 to n1 n2 under U's exact distribution for
// samples of n1 and n2 values of which none tie (R's pwilcox).
std::vector<long double> UDistribution(size_t n1, size_t n2);
// The two-sided p of U under that distribution (`cdf`, UDistribution(n1, n2)).
double ExactUP(double u, size_t n1, size_t n2, const std::vector<long double>& cdf);

// The smallest two-sided p-value that the test can give for samples of
// these sizes: that of samples that do not overlap at all.
double SmallestPossibleP(size_t n1, size_t n2);

// The Benjamini-Hochberg adjusted p-values, in the order given:
// min over j with p(j) >= p(i) of m p(j) / rank(j), at most 1.
std::vector<double> BenjaminiHochberg(const std::vector<double>& p);

// The Hodges-Lehmann interval at `confidence` of the shift y - x: the
// order statistics of the n1 n2 differences y(j) - x(i) whose ranks come
// from the distribution of U (exact where the smaller sample has at most 8
// values, its normal approximation otherwise). `range` where the samples
// are too few for one: the interval is then that of every difference.
struct ShiftEstimate {
  Interval interval;
  bool range = false;
};
// Both samples sorted and not empty.
ShiftEstimate HodgesLehmannInterval(const std::vector<double>& x, const std::vector<double>& y,
                                    double confidence = 0.95);

// The two-sided Wilcoxon signed-rank test of paired differences, decided
// as R's wilcox.test(paired = TRUE) decides with its defaults: differences
// of 0 are dropped; the exact distribution of V where fewer than 50 remain
// and none was 0 and no two have the same size, the normal approximation
// with tie and continuity correction otherwise. v is the sum of the ranks of
// the positive differences, n how many differences were ranked.
struct SignedRankTest {
  double v = 0;
  double p = 1;
  size_t n = 0;
  bool exact = false;
};
SignedRankTest WilcoxonSignedRank(const std::vector<double>& differences);

// The smallest two-sided p-value that the signed-rank test can give for n
// differences: that of differences all of one sign, 2 / 2^n.
double SmallestPossibleSignedRankP(size_t n);

// The Hodges-Lehmann interval at `confidence` of the centre of paired
// differences: the order statistics of their n (n + 1) / 2 Walsh averages
// (d(i) + d(j)) / 2, i <= j, whose ranks come from the distribution of V
// (exact below 50 differences, its normal approximation otherwise), as R's
// wilcox.test(conf.int = TRUE) takes them where it is exact. `range` where
// the differences are too few for one: the interval is then that of every
// average, from the smallest difference to the largest.
ShiftEstimate WalshInterval(const std::vector<double>& differences, double confidence = 0.95);

// Whether values in the order they were made drifted: the two-sided
// Mann-Whitney U test of the first half against the second (the middle
// value of an odd count left out), and log(second half's median / first
// half's) where both are positive. None below two values.
struct DriftTest {
  double p = 1;
  std::optional<double> shift;
};
std::optional<DriftTest> TestDrift(const std::vector<double>& inOrder);

// P(T <= t) for Student's t with `df` degrees of freedom (df > 0, not
// necessarily whole), from the regularised incomplete beta function;
// exact in the far tails too, where p-values of a screen over many
// machines live.
double StudentTLower(double t, double df);

// The median absolute deviation of sorted values from their median, times
// 1.4826: the standard deviation where they are normal, unmoved by a few
// far values.
double ScaledMad(const std::vector<double>& sorted);

// The mean of the largest of k values drawn without replacement from the
// n sorted values, over every such draw (k <= n): sum over i >= k of
// x(i) C(i-1, k-1) / C(n, k). MeanSmallestOf is the same from below.
double MeanLargestOf(const std::vector<double>& sorted, size_t k);
double MeanSmallestOf(const std::vector<double>& sorted, size_t k);

// The k-th smallest (1-based) of the differences y(j) - x(i) of two sorted
// samples, found without listing them all.
double KthDifference(const std::vector<double>& x, const std::vector<double>& y, size_t k);

// The maximally selected rank statistic of a series, for one change in
// its level (Lausen, Sauerbrei and Schumacher, 1994): at each split k that
// leaves at least `side` values on each side, the standardised Wilcoxon
// rank sum of the values after it against those before (midranks, the
// variance corrected for ties); M its largest |z|, and p their improved
// Bonferroni bound of M's distribution over those splits, as R's
// maxstat.test(smethod = "Wilcoxon", pmethod = "Lau94") gives it.
// Distribution-free: only the values' order counts. None where the series
// is shorter than 2 * side (side at least 1) or its values are all one.
struct ChangeTest {
  size_t split = 0;      // values [0, split) before, [split, n) after
  double statistic = 0;  // z at the split: above 0 where the later values rank higher
  double p = 1;
};
std::optional<ChangeTest> MaxRankChangeTest(const std::vector<double>& series, size_t side);

// Fisher's exact test of a 2 x 2 table [[a, b], [c, d]], one-sided: the
// probability under the hypergeometric distribution with the table's
// margins of a count in the first cell of a or more, as
// scipy.stats.fisher_exact(alternative="greater") gives it.
double FisherExactGreater(int64_t a, int64_t b, int64_t c, int64_t d);

// P(X >= k) for X binomial with n trials of probability p (0 <= p <= 1),
// as scipy.stats.binom.sf(k - 1, n, p) gives it.
double BinomialAtLeast(int64_t k, int64_t n, double p);

}  // namespace marnoscope::results
