// A covering array of strength two: rows of factor levels in which every pair of levels of any two
// factors stands at least once. The faults a matrix of environments finds come from one factor or
// from a pair; a covering array finds them in a fraction of the full product's rows. Factors known
// to interact are best joined into one factor (their product) by the caller.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

namespace tvl::testing {

// The rows for factors with levels[f] levels each (every count at least 1), made the same way on
// every run: each row starts from the first pair not yet covered and takes, factor by factor, the
// level that covers most pairs not yet covered (the lowest such level).
inline std::vector<std::vector<int>> PairwiseRows(const std::vector<int>& levels) {
  const std::size_t n = levels.size();
  // covered[f][g][a * levels[g] + b]: levels a of f and b of g stand together in some row (f < g).
  std::vector<std::vector<std::vector<bool>>> covered(n, std::vector<std::vector<bool>>(n));
  std::size_t open = 0;
  for (std::size_t f = 0; f < n; ++f) {
    for (std::size_t g = f + 1; g < n; ++g) {
      covered[f][g].assign(static_cast<std::size_t>(levels[f] * levels[g]), false);
      open += covered[f][g].size();
    }
  }
  const auto isCovered = [&](std::size_t f, int a, std::size_t g, int b) {
    return f < g ? covered[f][g][static_cast<std::size_t>(a * levels[g] + b)]
                 : covered[g][f][static_cast<std::size_t>(b * levels[f] + a)];
  };
  std::vector<std::vector<int>> rows;
  if (n == 1) {
    for (int a = 0; a < levels[0]; ++a) rows.push_back({a});
    return rows;
  }
  while (open > 0) {
    std::vector<int> row(n, -1);
    // The first pair not yet covered.
    for (std::size_t f = 0; f < n && row[f] < 0; ++f) {
      for (std::size_t g = f + 1; g < n && row[f] < 0; ++g) {
        for (int a = 0; a < levels[f] && row[f] < 0; ++a) {
          for (int b = 0; b < levels[g]; ++b) {
            if (!isCovered(f, a, g, b)) {
              row[f] = a;
              row[g] = b;
              break;
            }
          }
        }
      }
    }
    for (std::size_t f = 0; f < n; ++f) {
      if (row[f] >= 0) continue;
      int best = 0, bestGain = -1;
      for (int a = 0; a < levels[f]; ++a) {
        int gain = 0;
        for (std::size_t g = 0; g < n; ++g) {
          if (g != f && row[g] >= 0 && !isCovered(f, a, g, row[g])) ++gain;
        }
        if (gain > bestGain) {
          best = a;
          bestGain = gain;
        }
      }
      row[f] = best;
    }
    for (std::size_t f = 0; f < n; ++f) {
      for (std::size_t g = f + 1; g < n; ++g) {
        auto cell = covered[f][g][static_cast<std::size_t>(row[f] * levels[g] + row[g])];
        if (!cell) {
          cell = true;
          --open;
        }
      }
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace tvl::testing
