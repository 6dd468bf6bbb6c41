#pragma once
// Walks of the cached-list sync routes (a batch, its nextCursor sent back as
// `cursor`, until it is null) over HTTP, for the tests of every such route.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "query_text.hpp"
#include "shop_fixture.hpp"

namespace mirel::test {

// The answers of a sync route from `query` on, following nextCursor until it
// is null (at most ten batches).
inline std::vector<TJson> walk_sync(ShopFixture& shop, const std::string& route, const std::string& query) {
  std::vector<TJson> answers;
  std::string cursor;
  for (int batch = 0; batch < 10; ++batch) {
    std::string path = route + "?" + query;
    if (!cursor.empty()) path += (query.empty() ? "" : "&") + std::string("cursor=") + url_encode(cursor);
    TJson answer = shop.get(path);
    EXPECT_TRUE(ok(answer)) << path << " " << answer.dump();
    answers.push_back(answer);
    if (!ok(answer) || answer["nextCursor"].is_null()) break;
    cursor = answer["nextCursor"];
  }
  return answers;
}

// The number of entries under `key` in each answer.
inline std::vector<std::size_t> batch_sizes(const std::vector<TJson>& answers, const std::string& key) {
  std::vector<std::size_t> sizes;
  for (const TJson& a : answers) sizes.push_back(a[key].size());
  return sizes;
}

}  // namespace mirel::test
