/*
 * Answers which SKU codes a shop already holds and hands out new ones. ShopSkuCodes keeps each
 * answer for its lifetime, so a repeated question costs no second query and gets the same reply.
 * assign_sku_codes first gathers the request's own codes, then counts up from the highest code
 * known, putting each candidate to the same cache; it changes the rows in memory only.
 */
#include "modules/product/sku.hpp"

#include <algorithm>

#include "text/json_fields.hpp"

namespace mirel {
namespace {

constexpr std::string_view kFirstHighestCode = "SP0000";

bool is_sp_digit_code(const std::string& code) {
  return !code.empty() &&
         std::all_of(code.begin(), code.end(), [](char c) { return c == 'S' || c == 'P' || (c >= '0' && c <= '9'); });
}

std::optional<std::string> typed_code(const Json& row) { return nonempty_text_member(row, "skuCode"); }

}  // namespace

bool sku_code_ranks_higher(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return a.size() > b.size();
  return a > b;
}

// Adds with a carry from the last digit: "0199" turns its two 9s into 0 and gives "0200", so
// leading zeros and width are kept. Only a carry out of the first digit lengthens the text. The
// input must hold nothing but digits.
std::string increment_decimal_text(const std::string& digits) {
  std::string out = digits;
  int carry = 1;
  for (std::size_t i = out.size(); i-- > 0 && carry;) {
    int sum = (out[i] - '0') + carry;
    out[i] = static_cast<char>('0' + sum % 10);
    carry = sum > 9 ? 1 : 0;
  }
  if (carry) out.insert(out.begin(), '1');
  return out;
}

Result<bool> ShopSkuCodes::contains(const std::string& code) {
  if (code.empty()) return false;
  if (auto it = answers_.find(code); it != answers_.end()) return it->second;
  auto stmt = conn_.prepare(kSkuCodeTakenSql);
  if (!stmt) return fail(stmt.error());
  stmt->bind_static(1, shop_id_).bind_static(2, code);
  auto row = stmt->step();
  if (!row) return fail(row.error());
  answers_.emplace(code, *row);
  return *row;
}

Result<std::optional<std::string>> ShopSkuCodes::highest_candidate() {
  // The outer optional tells whether the walk has been made, the inner one whether it found a
  // code, so "none" is remembered too.
  if (highest_) return *highest_;
  // Longest first, then greatest by bytes: the first code of the walk made
  // only of S, P and digits is the highest. Codes of other characters (and
  // empty ones) are passed over.
  auto stmt = conn_.prepare(kHighestSkuCodeSql);
  if (!stmt) return fail(stmt.error());
  stmt->bind_static(1, shop_id_);
  std::optional<std::string> highest;
  while (!highest) {
    auto row = stmt->step();
    if (!row) return fail(row.error());
    if (!*row) break;
    if (stmt->is_null(0)) continue;
    std::string code = stmt->text(0);
    if (is_sp_digit_code(code)) highest = std::move(code);
  }
  highest_ = highest;
  return highest;
}

Status check_sku_code_free(ShopSkuCodes& codes, const Json* sku_code) {
  if (!sku_code || !sku_code->is_string() || sku_code->get_ref<const std::string&>().empty()) return {};
  auto taken = codes.contains(sku_code->get<std::string>());
  if (!taken) return fail(taken.error());
  if (*taken) return fail_code("SAME_SKU_CODE");
  return {};
}

Status assign_sku_codes(ShopSkuCodes& codes, std::span<Json* const> rows) {
  auto stored_highest = codes.highest_candidate();
  if (!stored_highest) return fail(stored_highest.error());
  std::string highest = stored_highest->value_or(std::string(kFirstHighestCode));

  std::unordered_set<std::string> typed;
  for (const Json* row : rows) {
    auto code = typed_code(*row);
    if (!code) continue;
    if (!typed.insert(*code).second) return fail_code("SAME_SKU_CODE");
    // A typed code raises the starting point only when it begins with SP: typing SP0500 in a shop
    // whose highest is SP0020 makes SP0501 the first candidate.
    if (code->size() >= 2 && code->starts_with("SP") && sku_code_ranks_higher(*code, highest)) highest = *code;
  }

  std::size_t digits = 0;
  while (digits < highest.size() && highest[highest.size() - 1 - digits] >= '0' &&
         highest[highest.size() - 1 - digits] <= '9')
    ++digits;
  const std::string prefix = highest.substr(0, highest.size() - digits);
  // SP0099 splits into the prefix SP and the counter 0099; a code that ends in no digit starts
  // from 0, so its first candidate ends in 1.
  std::string counter = digits ? highest.substr(highest.size() - digits) : "0";
  const std::size_t width = counter.size();

  // The rows share one counter that only rises, so two of them never get the same code. After
  // SP9999 comes SP10000, which ranks higher because it is longer.
  for (Json* row : rows) {
    if (typed_code(*row)) continue;
    // A generated code never repeats a code that the store or the request
    // already holds: the counter moves on past it.
    while (true) {
      counter = increment_decimal_text(counter);
      std::string code = prefix + std::string(width > counter.size() ? width - counter.size() : 0, '0') + counter;
      auto taken = codes.contains(code);
      if (!taken) return fail(taken.error());
      if (*taken || typed.contains(code)) continue;
      (*row)["skuCode"] = std::move(code);
      break;
    }
  }
  return {};
}

Status sync_sku_length_index(DbConn& conn) { return conn.exec(kSkuLengthIndexSql); }

}  // namespace mirel
