#pragma once
// Small summaries of an order's lines and campaigns that every order
// kind's roads share.
#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "base/json.hpp"

namespace mirel {

// The discount a campaign gives the order ("$": discountValue, else that
// percentage of productAmount; a promotion's positive limitValue caps it).
double compute_campaign_discount(const Json& order, const Json& campaign);

// The number of distinct productId values among the lines.
std::size_t count_line_products(std::span<const Json> lines);

// Each line's note as text (empty when missing).
std::vector<std::string> collect_note_texts(std::span<const Json> lines);

}  // namespace mirel
