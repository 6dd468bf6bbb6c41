#pragma once
// Group keys of a few integers, for code that groups many rows by a few
// distinct values (the kept tables' fills in code, store/kept_table.hpp):
// TextIds gives each text a dense id, found by its bytes without a copy or
// an allocation once it is known, and the ids' places in byte order
// (SQLite's BINARY collation, the order a GROUP BY gives its texts), so
// that groups keyed by ids can be written in the statement's order;
// KeyIndex finds a key of N integers (text ids, integers, a REAL's bits)
// in a flat table. Neither allocates per row found, only as it grows.
#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace mirel {

// A hash of a key's integers whose every bit depends on every input bit
// (open addressing takes the low bits).
inline std::uint64_t hash_words(const std::uint64_t* words, std::size_t n) {
  std::uint64_t h = 0x9E3779B97F4A7C15u;
  for (std::size_t i = 0; i < n; ++i) {
    h = (h ^ words[i]) * 0xFF51AFD7ED558CCDu;
    h ^= h >> 32;
  }
  h *= 0xC4CEB9FE1A85EC53u;
  return h ^ (h >> 33);
}

class TextIds {
 public:
  // The id of `text` (0, 1, ... in first-seen order), made when it is new.
  // A run of rows that repeat the last text costs one comparison.
  std::uint32_t id_of(std::string_view text) {
    if (last_ < size() && this->text(last_) == text) return last_;
    const std::uint64_t h = std::hash<std::string_view>{}(text);
    if (2 * (size() + 1) > slots_.size()) grow();
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = h & mask;; i = (i + 1) & mask) {
      Slot& s = slots_[i];
      if (s.id == 0) {
        s = {h, static_cast<std::uint32_t>(size()) + 1};
        bytes_.append(text);
        ends_.push_back(bytes_.size());
        return last_ = s.id - 1;
      }
      if (s.hash == h && this->text(s.id - 1) == text) return last_ = s.id - 1;
    }
  }
  // The text of `id`; valid until the next id_of.
  std::string_view text(std::uint32_t id) const {
    const std::size_t from = id == 0 ? 0 : ends_[id - 1];
    return std::string_view(bytes_).substr(from, ends_[id] - from);
  }
  std::size_t size() const { return ends_.size(); }

  // Each id's place among the texts in byte order (string_view compares
  // as memcmp, then by length: BINARY's order).
  std::vector<std::uint32_t> places() const {
    std::vector<std::uint32_t> by_text(size());
    for (std::uint32_t i = 0; i < by_text.size(); ++i) by_text[i] = i;
    std::ranges::sort(by_text, [&](std::uint32_t a, std::uint32_t b) { return text(a) < text(b); });
    std::vector<std::uint32_t> place(size());
    for (std::uint32_t i = 0; i < by_text.size(); ++i) place[by_text[i]] = i;
    return place;
  }

 private:
  struct Slot {
    std::uint64_t hash = 0;
    std::uint32_t id = 0;  // id + 1; 0 for a free slot
  };
  // Doubles the slots (at least 64) and places every text again.
  void grow() {
    std::vector<Slot> slots(std::max<std::size_t>(64, 2 * slots_.size()));
    for (const Slot& s : slots_) {
      if (s.id == 0) continue;
      std::size_t i = s.hash & (slots.size() - 1);
      while (slots[i].id != 0) i = (i + 1) & (slots.size() - 1);
      slots[i] = s;
    }
    slots_ = std::move(slots);
  }

  std::string bytes_;               // the texts one after the other
  std::vector<std::size_t> ends_;   // by id, where its text ends in bytes_
  std::vector<Slot> slots_;         // open addressing, at most half full
  std::uint32_t last_ = 0;
};

// Positions of keys of N integers, 0, 1, ... in first-seen order.
template <std::size_t N>
class KeyIndex {
 public:
  using Key = std::array<std::uint64_t, N>;
  // The position of `key` and whether it was made now (then size() - 1).
  std::pair<std::uint32_t, bool> emplace(const Key& key) {
    if (2 * (size_ + 1) > slots_.size()) grow();
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = hash_words(key.data(), N) & mask;; i = (i + 1) & mask) {
      Slot& s = slots_[i];
      if (s.at == 0) {
        s = {key, static_cast<std::uint32_t>(++size_)};
        return {s.at - 1, true};
      }
      if (s.key == key) return {s.at - 1, false};
    }
  }
  std::size_t size() const { return size_; }

 private:
  struct Slot {
    Key key{};
    std::uint32_t at = 0;  // position + 1; 0 for a free slot
  };
  void grow() {
    std::vector<Slot> slots(std::max<std::size_t>(64, 2 * slots_.size()));
    for (const Slot& s : slots_) {
      if (s.at == 0) continue;
      std::size_t i = hash_words(s.key.data(), N) & (slots.size() - 1);
      while (slots[i].at != 0) i = (i + 1) & (slots.size() - 1);
      slots[i] = s;
    }
    slots_ = std::move(slots);
  }

  std::vector<Slot> slots_;
  std::size_t size_ = 0;
};

}  // namespace mirel
