#pragma once
// The body type of the front door's request parser (Boost.Beast): the
// decoded body goes into BodyBytes (memory, then a spool file) within the
// door's SpoolRoom. Only the front door's connections include it
// (http/door_connection.hpp).
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/optional.hpp>
#include <cstdint>
#include <string_view>

#include "http/request_bytes.hpp"

namespace mirel {

struct SpoolBody {
  struct value_type {
    BodyBytes bytes;
    const SpoolRoom* room = nullptr;  // set before the body is read
    // The length the body reached with the bytes the room refused (0: none
    // refused): it is at least this long.
    std::uint64_t refused_at = 0;
  };

  class reader {
   public:
    template <bool isRequest, class Fields>
    reader(boost::beast::http::header<isRequest, Fields>&, value_type& body) : body_(body) {}
    void init(const boost::optional<std::uint64_t>&, boost::beast::error_code& ec) { ec = {}; }
    template <class ConstBufferSequence>
    std::size_t put(const ConstBufferSequence& buffers, boost::beast::error_code& ec) {
      std::size_t taken = 0;
      for (const auto b : boost::beast::buffers_range_ref(buffers)) {
        const std::string_view bytes(static_cast<const char*>(b.data()), b.size());
        if (!body_.bytes.append(bytes, *body_.room)) {
          body_.refused_at = body_.bytes.size() + bytes.size();
          ec = boost::beast::http::error::body_limit;
          return taken;
        }
        taken += b.size();
      }
      ec = {};
      return taken;
    }
    void finish(boost::beast::error_code& ec) { ec = {}; }

   private:
    value_type& body_;
  };
};

}  // namespace mirel
