// The statistics of samples (statistics.h): numbers only, computed here
// once for the comparison and every writer.
#include "results/statistics/statistics.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <numeric>
#include <string_view>
#include <utility>

namespace marnoscope::results {
namespace {

// log |Gamma(x)|, on any thread: lgamma itself sets the global signgam,
// which screens running at once would race for; lgamma_r does not.
double LogGamma(double x) {
#if defined(__GLIBC__)
  int sign = 0;
  return lgamma_r(x, &sign);
#else
  return std::lgamma(x);
#endif
}

// The smaller sample size up to which U's exact distribution is used.
constexpr size_t kExactLimit = 8;

// The number of arrangements of samples of m and n values (m the smaller)
// with each value of U, 0 to m n: the coefficients of the Gaussian binomial
// [m+n choose m] in q, built as the product of (1 - q^(n+i)) / (1 - q^i).
// After each factor the coefficients are those of [n+i choose i], so no
// count is ever negative for long.
std::vector<long double> UCounts(size_t m, size_t n) {
  std::vector<long double> c(m * n + 1, 0);
  c[0] = 1;
  size_t degree = 0;
  for (size_t i = 1; i <= m; ++i) {
    size_t shift = n + i;
    degree += n;
    // Only the coefficients up to the quotient's degree are needed.
    for (size_t k = degree + 1; k-- > shift;) c[k] -= c[k - shift];
    for (size_t k = i; k <= degree; ++k) c[k] += c[k - i];
  }
  return c;
}

// Counts of each value of a statistic as its distribution: P(X <= k).
std::vector<long double> Cumulative(std::vector<long double> c) {
  long double total = 0;
  for (long double& v : c) {
    total += v;
    v = total;
  }
  for (long double& v : c) v /= total;
  return c;
}

// P(U <= k) for every k under the exact distribution.
std::vector<long double> UCumulative(size_t m, size_t n) { return Cumulative(UCounts(std::min(m, n), std::max(m, n))); }

// The two-sided p of U's normal approximation with continuity correction;
// `tieTerm` is the sum of t^3 - t over groups of t equal values.
double AsymptoticP(double u, size_t n1, size_t n2, double tieTerm) {
  double n = double(n1 + n2);
  double mu = double(n1) * double(n2) / 2;
  double variance = double(n1) * double(n2) / 12 * ((n + 1) - tieTerm / (n * (n - 1)));
  double big = std::max(u, double(n1) * double(n2) - u);
  if (!(variance > 0)) return 1;  // every value the same
  double z = (big - mu - 0.5) / std::sqrt(variance);
  return std::min(1.0, std::erfc(z / std::sqrt(2.0)));
}

// The differences below which the signed-rank statistic's exact
// distribution is used.
constexpr size_t kSignedRankExactLimit = 50;

// P(V <= k) for every k from 0 to n (n + 1) / 2: the number of subsets of
// the ranks 1..n with each sum, over 2^n.
std::vector<long double> SignedRankCumulative(size_t n) {
  std::vector<long double> c(n * (n + 1) / 2 + 1, 0);
  c[0] = 1;
  size_t top = 0;
  for (size_t rank = 1; rank <= n; ++rank) {
    top += rank;
    for (size_t k = top; k >= rank; --k) c[k] += c[k - rank];
  }
  return Cumulative(c);
}

// The standard normal's upper quantile: z with P(Z > z) = q, by bisection.
double NormalUpperQuantile(double q) {
  double lo = 0, hi = 40;
  for (int step = 0; step < 200; ++step) {
    double mid = (lo + hi) / 2;
    if (std::erfc(mid / std::sqrt(2.0)) / 2 > q) lo = mid;
    else hi = mid;
  }
  return (lo + hi) / 2;
}

}  // namespace

double MedianOfSorted(const std::vector<double>& sorted) {
  size_t n = sorted.size();
  if (n == 0) return 0;
  return n % 2 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
}

MedianRanks MedianIntervalRanks(size_t n, double confidence) {
  // The lower quantile of Bin(n, 1/2): the smallest k with P(X <= k) >= q.
  // The terms are summed from their logarithms, so that large n neither
  // underflows nor loses the tail.
  long double q = (1 - static_cast<long double>(confidence)) / 2;
  long double logTerm = -static_cast<long double>(n) * std::log(2.0L);
  long double cumulative = 0;
  size_t k = 0;
  for (; k <= n; ++k) {
    cumulative += std::exp(logTerm);
    if (cumulative >= q) break;
    logTerm += std::log(static_cast<long double>(n - k) / static_cast<long double>(k + 1));
  }
  if (k == 0 || k > n) return {};
  return MedianRanks{k, n + 1 - k};
}

MedianEstimate EstimateMedian(const std::vector<double>& sorted) {
  MedianEstimate estimate;
  estimate.n = sorted.size();
  if (sorted.empty()) return estimate;
  estimate.median = MedianOfSorted(sorted);
  MedianRanks ranks = MedianIntervalRanks(sorted.size());
  if (ranks.low == 0) {
    estimate.range = true;
    estimate.interval = {sorted.front(), sorted.back()};
  } else {
    estimate.interval = {sorted[ranks.low - 1], sorted[ranks.high - 1]};
  }
  return estimate;
}

UTest MannWhitneyU(const std::vector<double>& x, const std::vector<double>& y) {
  const size_t n1 = x.size(), n2 = y.size();
  UTest test;
  if (n1 == 0 || n2 == 0) return test;
  // Mid-ranks of the pooled values, walking both sorted samples at once.
  double rankSumX = 0, tieTerm = 0;
  bool ties = false;
  size_t i = 0, j = 0, position = 0;
  while (i < n1 || j < n2) {
    double v = j >= n2 || (i < n1 && x[i] <= y[j]) ? x[i] : y[j];
    size_t inX = 0, inY = 0;
    while (i < n1 && x[i] == v) ++i, ++inX;
    while (j < n2 && y[j] == v) ++j, ++inY;
    double t = double(inX + inY);
    double midRank = double(position) + (t + 1) / 2;
    rankSumX += double(inX) * midRank;
    if (t > 1) {
      ties = true;
      tieTerm += t * t * t - t;
    }
    position += inX + inY;
  }
  test.u = rankSumX - double(n1) * double(n1 + 1) / 2;
  test.ties = ties;
  test.exact = std::min(n1, n2) <= kExactLimit && !ties;
  if (test.exact) {
    test.p = ExactUP(test.u, n1, n2, UCumulative(n1, n2));
  } else {
    test.p = AsymptoticP(test.u, n1, n2, tieTerm);
  }
  return test;
}

std::vector<long double> UDistribution(size_t n1, size_t n2) { return UCumulative(n1, n2); }

double ExactUP(double u, size_t n1, size_t n2, const std::vector<long double>& cdf) {
  size_t big = static_cast<size_t>(std::max(u, double(n1) * double(n2) - u));
  long double tail = big == 0 ? 1 : 1 - cdf[big - 1];  // P(U >= big)
  return static_cast<double>(std::min<long double>(1, 2 * tail));
}

double SmallestPossibleP(size_t n1, size_t n2) {
  if (n1 == 0 || n2 == 0) return 1;
  if (std::min(n1, n2) <= kExactLimit) {
    // One arrangement of C(n1 + n2, n1) on each side.
    long double arrangements = 1;
    size_t m = std::min(n1, n2), n = n1 + n2;
    for (size_t k = 1; k <= m; ++k) arrangements = arrangements * static_cast<long double>(n - m + k) / k;
    return static_cast<double>(std::min<long double>(1, 2 / arrangements));
  }
  return AsymptoticP(double(n1) * double(n2), n1, n2, 0);
}

namespace {

// The places of `p` in order of its values, ties in the order given: a
// stable sort; for the hundreds of thousands of a fleet's screen, a radix
// sort of the values' bits (as unsigned numbers in the order of the values,
// -0 as 0), which is stable too and gives the same order.
std::vector<size_t> StableOrder(const std::vector<double>& p) {
  const size_t m = p.size();
  std::vector<size_t> order(m);
  const bool any_nan = std::any_of(p.begin(), p.end(), [](double v) { return std::isnan(v); });
  if (m < 4096 || any_nan || m > UINT32_MAX) {
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return p[a] < p[b]; });
    return order;
  }
  // Each value's key once; the places (32 bits: room for any screen) sorted
  // by them, a digit at a time, the lowest first.
  std::vector<uint64_t> keys(m);
  for (size_t i = 0; i < m; ++i) {
    const double v = p[i] == 0 ? 0.0 : p[i];
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    keys[i] = bits >> 63 ? ~bits : bits | (uint64_t(1) << 63);
  }
  std::vector<uint32_t> places(m), spare(m);
  std::iota(places.begin(), places.end(), uint32_t(0));
  constexpr int kDigit = 11;
  constexpr size_t kBuckets = size_t(1) << kDigit;
  for (int shift = 0; shift < 64; shift += kDigit) {
    std::vector<size_t> start(kBuckets + 1, 0);
    for (uint64_t key : keys) ++start[((key >> shift) & (kBuckets - 1)) + 1];
    if (std::find(start.begin() + 1, start.end(), m) != start.end()) continue;  // one digit for all: as they stand
    for (size_t b = 0; b < kBuckets; ++b) start[b + 1] += start[b];
    for (uint32_t at : places) spare[start[(keys[at] >> shift) & (kBuckets - 1)]++] = at;
    places.swap(spare);
  }
  std::copy(places.begin(), places.end(), order.begin());
  return order;
}

}  // namespace

std::vector<double> BenjaminiHochberg(const std::vector<double>& p) {
  const size_t m = p.size();
  const std::vector<size_t> order = StableOrder(p);
  std::vector<double> adjusted(m);
  double running = 1;
  for (size_t r = m; r-- > 0;) {
    running = std::min(running, p[order[r]] * double(m) / double(r + 1));
    adjusted[order[r]] = running;
  }
  return adjusted;
}

SignedRankTest WilcoxonSignedRank(const std::vector<double>& differences) {
  SignedRankTest test;
  std::vector<double> d;
  for (double v : differences)
    if (v != 0) d.push_back(v);
  const bool zeros = d.size() != differences.size();
  const size_t n = d.size();
  test.n = n;
  if (n == 0) return test;
  // Mid-ranks of the sizes.
  std::vector<size_t> order(n);
  std::iota(order.begin(), order.end(), 0);
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return std::fabs(d[a]) < std::fabs(d[b]); });
  double tieTerm = 0;
  bool ties = false;
  for (size_t i = 0; i < n;) {
    size_t j = i;
    while (j < n && std::fabs(d[order[j]]) == std::fabs(d[order[i]])) ++j;
    double t = double(j - i), midRank = double(i + j + 1) / 2;
    for (size_t k = i; k < j; ++k)
      if (d[order[k]] > 0) test.v += midRank;
    if (t > 1) {
      ties = true;
      tieTerm += t * t * t - t;
    }
    i = j;
  }
  const double nn = double(n), mean = nn * (nn + 1) / 4;
  test.exact = n < kSignedRankExactLimit && !ties && !zeros;
  if (test.exact) {
    std::vector<long double> cdf = SignedRankCumulative(n);
    size_t v = static_cast<size_t>(test.v);
    // The tail on the side of V: P(V >= v) above the mean, P(V <= v) below.
    long double tail = test.v > mean ? 1 - (v == 0 ? 0 : cdf[v - 1]) : cdf[v];
    test.p = static_cast<double>(std::min<long double>(1, 2 * tail));
    return test;
  }
  double z = test.v - mean;
  double sigma = std::sqrt(nn * (nn + 1) * (2 * nn + 1) / 24 - tieTerm / 48);
  if (!(sigma > 0)) return test;
  double correction = z > 0 ? 0.5 : z < 0 ? -0.5 : 0;
  z = std::fabs(z - correction) / sigma;
  test.p = std::min(1.0, std::erfc(z / std::sqrt(2.0)));
  return test;
}

double SmallestPossibleSignedRankP(size_t n) { return std::min(1.0, 2 / std::pow(2.0, double(n))); }

ShiftEstimate WalshInterval(const std::vector<double>& differences, double confidence) {
  ShiftEstimate estimate;
  const size_t n = differences.size();
  if (n == 0) return estimate;
  std::vector<double> averages;
  averages.reserve(n * (n + 1) / 2);
  for (size_t i = 0; i < n; ++i)
    for (size_t j = i; j < n; ++j) averages.push_back((differences[i] + differences[j]) / 2);
  std::sort(averages.begin(), averages.end());
  const size_t count = averages.size();
  // The rank k of the lower bound: the smallest k with P(V <= k) at least
  // half the rest of the confidence (R's qsignrank); the upper bound has
  // rank count + 1 - k. None where k is 0.
  double half = (1 - confidence) / 2;
  size_t k = 0;
  if (n < kSignedRankExactLimit) {
    std::vector<long double> cdf = SignedRankCumulative(n);
    while (k < cdf.size() && cdf[k] < half) ++k;
  } else {
    double nn = double(n);
    double sigma = std::sqrt(nn * (nn + 1) * (2 * nn + 1) / 24);
    double bound = std::floor(double(count) / 2 - NormalUpperQuantile(half) * sigma + 0.5);
    k = bound > 0 ? static_cast<size_t>(bound) : 0;
  }
  if (k == 0 || 2 * k > count + 1) {
    estimate.range = true;
    estimate.interval = {averages.front(), averages.back()};
    return estimate;
  }
  estimate.interval = {averages[k - 1], averages[count - k]};
  return estimate;
}

double KthDifference(const std::vector<double>& x, const std::vector<double>& y, size_t k) {
  const size_t n1 = x.size(), n2 = y.size();
  if (n1 * n2 <= (1u << 16)) {
    std::vector<double> all;
    all.reserve(n1 * n2);
    for (double b : y)
      for (double a : x) all.push_back(b - a);
    std::nth_element(all.begin(), all.begin() + long(k - 1), all.end());
    return all[k - 1];
  }
  // How many differences are at most t. For each y(j) the differences fall
  // as i grows, and the first i whose difference is at most t only moves
  // right as j grows: one pass over both samples.
  auto countUpTo = [&](double t) {
    size_t count = 0, first = 0;
    for (size_t j = 0; j < n2; ++j) {
      while (first < n1 && y[j] - x[first] > t) ++first;
      count += n1 - first;
    }
    return count;
  };
  // No difference is at most lo; every one is at most hi.
  double lo = std::nextafter(y.front() - x.back(), -HUGE_VAL), hi = y.back() - x.front();
  size_t countLo = 0, countHi = n1 * n2;  // countLo < k <= countHi
  for (int step = 0; step < 4000 && countHi - countLo > n1 + n2; ++step) {
    double mid = lo + (hi - lo) / 2;
    if (!(mid > lo && mid < hi)) return hi;  // nothing lies between lo and hi but hi itself
    size_t c = countUpTo(mid);
    if (c >= k) hi = mid, countHi = c;
    else lo = mid, countLo = c;
  }
  std::vector<double> between;
  size_t firstHi = 0, firstLo = 0;
  for (size_t j = 0; j < n2; ++j) {
    while (firstHi < n1 && y[j] - x[firstHi] > hi) ++firstHi;
    while (firstLo < n1 && y[j] - x[firstLo] > lo) ++firstLo;
    for (size_t i = firstHi; i < firstLo; ++i) between.push_back(y[j] - x[i]);
  }
  std::sort(between.begin(), between.end());
  return between[k - countLo - 1];
}

ShiftEstimate HodgesLehmannInterval(const std::vector<double>& x, const std::vector<double>& y, double confidence) {
  ShiftEstimate estimate;
  const size_t n1 = x.size(), n2 = y.size();
  if (n1 == 0 || n2 == 0) return estimate;
  const size_t pairs = n1 * n2;
  // The rank k of the lower bound: the largest k with P(U <= k - 1) at most
  // half the rest of the confidence; the upper bound has rank pairs + 1 - k.
  double half = (1 - confidence) / 2;
  size_t k = 0;
  if (std::min(n1, n2) <= kExactLimit) {
    std::vector<long double> cdf = UCumulative(n1, n2);
    while (k < cdf.size() && cdf[k] <= half) ++k;  // P(U <= k - 1) <= half
  } else {
    double sigma = std::sqrt(double(n1) * double(n2) * double(n1 + n2 + 1) / 12);
    double bound = std::floor(double(pairs) / 2 - NormalUpperQuantile(half) * sigma + 0.5);
    k = bound > 0 ? static_cast<size_t>(bound) : 0;
  }
  if (k == 0 || 2 * k > pairs + 1) {
    estimate.range = true;
    estimate.interval = {y.front() - x.back(), y.back() - x.front()};
    return estimate;
  }
  estimate.interval = {KthDifference(x, y, k), KthDifference(x, y, pairs + 1 - k)};
  return estimate;
}

namespace {

// The continued fraction of the incomplete beta function (modified Lentz).
double BetaFraction(double a, double b, double x) {
  const double tiny = 1e-300;
  double c = 1, d = 1 - (a + b) * x / (a + 1);
  if (std::fabs(d) < tiny) d = tiny;
  d = 1 / d;
  double h = d;
  for (int m = 1; m <= 10000; ++m) {
    double m2 = 2.0 * m;
    double even = m * (b - m) * x / ((a + m2 - 1) * (a + m2));
    d = 1 + even * d;
    if (std::fabs(d) < tiny) d = tiny;
    c = 1 + even / c;
    if (std::fabs(c) < tiny) c = tiny;
    d = 1 / d;
    h *= d * c;
    double odd = -(a + m) * (a + b + m) * x / ((a + m2) * (a + m2 + 1));
    d = 1 + odd * d;
    if (std::fabs(d) < tiny) d = tiny;
    c = 1 + odd / c;
    if (std::fabs(c) < tiny) c = tiny;
    d = 1 / d;
    double step = d * c;
    h *= step;
    if (std::fabs(step - 1) < 1e-15) break;
  }
  return h;
}

// The regularised incomplete beta function I_x(a, b).
double RegularisedBeta(double a, double b, double x) {
  if (x <= 0) return 0;
  if (x >= 1) return 1;
  double front = std::exp(LogGamma(a + b) - LogGamma(a) - LogGamma(b) + a * std::log(x) +
                          b * std::log1p(-x));
  if (x < (a + 1) / (a + b + 2)) return front * BetaFraction(a, b, x) / a;
  return 1 - front * BetaFraction(b, a, 1 - x) / b;
}

// log C(n, k).
double LogChoose(double n, double k) { return LogGamma(n + 1) - LogGamma(k + 1) - LogGamma(n - k + 1); }

}  // namespace

std::optional<DriftTest> TestDrift(const std::vector<double>& inOrder) {
  const size_t half = inOrder.size() / 2;
  if (half == 0) return std::nullopt;
  std::vector<double> first(inOrder.begin(), inOrder.begin() + long(half)),
      second(inOrder.end() - long(half), inOrder.end());
  std::sort(first.begin(), first.end());
  std::sort(second.begin(), second.end());
  DriftTest test;
  test.p = MannWhitneyU(first, second).p;
  if (MedianOfSorted(first) > 0 && MedianOfSorted(second) > 0)
    test.shift = std::log(MedianOfSorted(second) / MedianOfSorted(first));
  return test;
}

double StudentTLower(double t, double df) {
  if (std::isnan(t)) return t;
  double tail = 0.5 * RegularisedBeta(df / 2, 0.5, df / (df + t * t));
  return t < 0 ? tail : 1 - tail;
}

double ScaledMad(const std::vector<double>& sorted) {
  double median = MedianOfSorted(sorted);
  std::vector<double> deviations;
  deviations.reserve(sorted.size());
  for (double v : sorted) deviations.push_back(std::fabs(v - median));
  std::sort(deviations.begin(), deviations.end());
  return 1.4826 * MedianOfSorted(deviations);
}

double MeanLargestOf(const std::vector<double>& sorted, size_t k) {
  const size_t n = sorted.size();
  double sum = 0;
  const double all = LogChoose(double(n), double(k));
  for (size_t i = k; i <= n; ++i) sum += sorted[i - 1] * std::exp(LogChoose(double(i - 1), double(k - 1)) - all);
  return sum;
}

double MeanSmallestOf(const std::vector<double>& sorted, size_t k) {
  std::vector<double> negated(sorted.rbegin(), sorted.rend());
  for (double& v : negated) v = -v;
  return -MeanLargestOf(negated, k);
}

namespace {
constexpr double kPi = 3.14159265358979323846;
}  // namespace

std::optional<ChangeTest> MaxRankChangeTest(const std::vector<double>& series, size_t side) {
  const size_t n = series.size();
  if (side == 0 || n < 2 * side) return std::nullopt;
  // Midranks, from 1.
  std::vector<size_t> order(n);
  for (size_t i = 0; i < n; ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return series[a] < series[b]; });
  std::vector<double> rank(n);
  for (size_t i = 0; i < n;) {
    size_t j = i;
    while (j + 1 < n && series[order[j + 1]] == series[order[i]]) ++j;
    for (size_t t = i; t <= j; ++t) rank[order[t]] = double(i + j + 2) / 2;
    i = j + 1;
  }
  const double nn = double(n), mean = (nn + 1) / 2;
  double squares = 0;
  for (double r : rank) squares += (r - mean) * (r - mean);
  if (squares <= 0) return std::nullopt;
  ChangeTest best;
  double largest = -1, after = 0;
  for (double r : rank) after += r;
  for (size_t k = 1; k < n; ++k) {
    after -= rank[k - 1];  // the ranks of [k, n)
    if (k < side || n - k < side) continue;
    const double later = nn - double(k);
    const double variance = double(k) * later / (nn * (nn - 1)) * squares;
    const double z = (after - later * mean) / std::sqrt(variance);
    if (std::fabs(z) > largest + 1e-12) {
      largest = std::fabs(z);
      best.split = k;
      best.statistic = z;
    }
  }
  // The improved Bonferroni bound over the splits tested, k = side to
  // n - side: P(|Z| >= m) + the sum over neighbouring splits of
  // exp(-m^2 / 2) / pi (t - (m^2 / 4 - 1) t^3 / 6), t = sqrt(1 - k1 (n - k2)
  // / ((n - k1) k2)).
  const double m = largest;
  double bound = std::erfc(m / std::sqrt(2.0));
  for (size_t k1 = side; k1 + 1 <= n - side; ++k1) {
    const double a = double(k1), b = double(k1 + 1);
    const double t = std::sqrt(1 - a * (nn - b) / ((nn - a) * b));
    bound += std::exp(-m * m / 2) / kPi * (t - (m * m / 4 - 1) * t * t * t / 6);
  }
  best.p = std::clamp(bound, 0.0, 1.0);
  return best;
}

double FisherExactGreater(int64_t a, int64_t b, int64_t c, int64_t d) {
  const int64_t rows = a + b, column = a + c, total = a + b + c + d;
  auto logChoose = [](double n, double k) { return LogGamma(n + 1) - LogGamma(k + 1) - LogGamma(n - k + 1); };
  const double logAll = logChoose(double(total), double(rows));
  const int64_t most = std::min(rows, column);
  // The terms from the largest count down, summed from the smallest term up.
  std::vector<double> terms;
  for (int64_t x = a; x <= most; ++x) {
    if (rows - x > total - column) continue;
    terms.push_back(std::exp(logChoose(double(column), double(x)) + logChoose(double(total - column), double(rows - x)) - logAll));
  }
  double p = 0;
  for (auto t = terms.rbegin(); t != terms.rend(); ++t) p += *t;
  return std::min(1.0, p);
}

double BinomialAtLeast(int64_t k, int64_t n, double p) {
  if (k <= 0) return 1;
  if (k > n || p <= 0) return 0;
  if (p >= 1) return 1;
  double sum = 0;
  for (int64_t x = n; x >= k; --x)
    sum += std::exp(LogGamma(double(n) + 1) - LogGamma(double(x) + 1) - LogGamma(double(n - x) + 1) +
                    double(x) * std::log(p) + double(n - x) * std::log1p(-p));
  return std::min(1.0, sum);
}

}  // namespace marnoscope::results
