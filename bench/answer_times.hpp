#pragma once
// The answer times of one kind of client of the server program, gathered
// from several threads, and its refusals: the row a benchmark prints.
#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "bench_common.hpp"
#include "served_sale_shop.hpp"

namespace mirel::bench {

struct AnswerTimes {
  std::mutex mutex;
  std::vector<double> ms;
  std::atomic<long> failures{0};
  void add(double v) {
    std::lock_guard lock(mutex);
    ms.push_back(v);
  }
  std::vector<double> copy() {
    std::lock_guard lock(mutex);
    return ms;
  }
  double median() { return median_of(copy()); }
  double at(double fraction) { return at_fraction(copy(), fraction); }
  std::string row() {
    const std::vector<double> v = copy();
    char text[160];
    std::snprintf(text, sizeof text, "%6zu answers, median %8.1f, p99 %8.1f, longest %8.1f ms%s", v.size(),
                  median_of(v), at_fraction(v, 0.99), at_fraction(v, 1.0), failures ? " (refusals)" : "");
    return text;
  }
};

}  // namespace mirel::bench
