#pragma once
// Dense ids of texts, for code that groups many rows by a few distinct
// texts (the kept tables' fills in code, store/kept_table.hpp): a row's
// text is found by its bytes, without a copy once it is known, so a group's
// key can be a few integers; and the ids' places in byte order (SQLite's
// BINARY collation, the order a GROUP BY gives its texts), so that the
// groups can be written in the statement's order; and a hash of a key's
// integers.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace mirel {

class TextIds {
 public:
  // The id of `text` (0, 1, ... in first-seen order), made when it is new.
  // A run of rows that repeat the last text costs one comparison.
  std::uint32_t id_of(std::string_view text) {
    if (last_ < texts_.size() && *texts_[last_] == text) return last_;
    auto it = ids_.find(text);
    if (it == ids_.end()) {
      it = ids_.emplace(std::string(text), static_cast<std::uint32_t>(texts_.size())).first;
      texts_.push_back(&it->first);
    }
    return last_ = it->second;
  }
  const std::string& text(std::uint32_t id) const { return *texts_[id]; }
  std::size_t size() const { return texts_.size(); }

  // Each id's place among the texts in byte order (std::string compares
  // as memcmp, then by length: BINARY's order).
  std::vector<std::uint32_t> places() const {
    std::vector<std::uint32_t> by_text(texts_.size());
    for (std::uint32_t i = 0; i < by_text.size(); ++i) by_text[i] = i;
    std::sort(by_text.begin(), by_text.end(), [&](std::uint32_t a, std::uint32_t b) { return *texts_[a] < *texts_[b]; });
    std::vector<std::uint32_t> place(texts_.size());
    for (std::uint32_t i = 0; i < by_text.size(); ++i) place[by_text[i]] = i;
    return place;
  }

 private:
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  // The texts, and by id a pointer to each (a map's keys stay in place).
  std::unordered_map<std::string, std::uint32_t, Hash, std::equal_to<>> ids_;
  std::vector<const std::string*> texts_;
  std::uint32_t last_ = 0;
};

// A hash of a group key's integers (text ids, integers, a REAL's bits).
inline std::size_t hash_words(std::span<const std::uint64_t> words) {
  std::uint64_t h = 0;
  for (std::uint64_t w : words) h = (h ^ w) * 0x9E3779B97F4A7C15u;
  return static_cast<std::size_t>(h ^ (h >> 29));
}

}  // namespace mirel
