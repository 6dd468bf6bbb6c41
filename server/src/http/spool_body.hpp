#pragma once
// The body type of the front door's request parser (Boost.Beast): the
// decoded body goes into BodyBytes (memory, then a spool file) within the
// door's SpoolRoom and the route's read room. A body past either is dropped:
// one of announced length stops there (body_limit), one of unknown length
// is read on and only counted, so that its whole length is known (within
// the parser's own body_limit). Only the front door's connections include
// it (http/door_connection.hpp).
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
    std::uint64_t read_room = UINT64_MAX;  // the most bytes kept (HeadPlan::read_room)
    std::uint64_t length = 0;              // its bytes so far, kept or dropped
    bool dropped = false;                  // past read_room or the spool's room: nothing kept
  };

  class reader {
   public:
    template <bool isRequest, class Fields>
    reader(boost::beast::http::header<isRequest, Fields>&, value_type& body) : body_(body) {}
    void init(const boost::optional<std::uint64_t>& length, boost::beast::error_code& ec) {
      announced_ = length.has_value();
      ec = {};
    }
    template <class ConstBufferSequence>
    std::size_t put(const ConstBufferSequence& buffers, boost::beast::error_code& ec) {
      std::size_t taken = 0;
      for (const auto b : boost::beast::buffers_range_ref(buffers)) {
        const std::string_view bytes(static_cast<const char*>(b.data()), b.size());
        body_.length += bytes.size();
        if (!body_.dropped && (body_.length > body_.read_room || !body_.bytes.append(bytes, *body_.room))) {
          body_.dropped = true;
          body_.bytes = BodyBytes();  // its spool file goes now
          if (announced_) {
            ec = boost::beast::http::error::body_limit;
            return taken;
          }
        }
        taken += b.size();
      }
      ec = {};
      return taken;
    }
    void finish(boost::beast::error_code& ec) { ec = {}; }

   private:
    value_type& body_;
    bool announced_ = false;  // the head gave its length
  };
};

}  // namespace mirel
