#pragma once
// A request made in process, as the front door would hand it to the router:
// its body arrives through the pump in small chunks, as from a connection.
#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "http/request.hpp"
#include "http/router.hpp"

namespace mirel::test {

inline Request make_request(std::string method, std::string path, std::string body = {},
                            std::vector<std::pair<std::string, std::string>> headers = {}) {
  Request r;
  r.method = std::move(method);
  r.path = path;
  r.target = path;
  r.headers = std::move(headers);
  r.body_limit = kDefaultBodyLimit;
  r.pump = [body](const std::function<bool(const char*, std::size_t)>& sink) {
    for (std::size_t i = 0; i < body.size(); i += 7)
      if (!sink(body.data() + i, std::min<std::size_t>(7, body.size() - i))) return false;
    return true;
  };
  return r;
}

}  // namespace mirel::test
