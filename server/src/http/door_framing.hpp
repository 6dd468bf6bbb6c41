#pragma once
// The framing checks the front door makes beyond what Beast's parser refuses
// itself (RFC 9112): each a refusal of 400 at once, and the connection
// closes, so no body's bytes are ever served as a request.
#include <boost/beast/http/fields.hpp>
#include <string_view>

namespace mirel {

// The methods served: GET, HEAD, POST, PUT, PATCH, DELETE, OPTIONS.
bool known_method(std::string_view method);
// One Content-Length of digits only (no sign, no list, no second one), and
// a Transfer-Encoding only when it ends in chunked (`chunked`, the parser's
// reading of it).
bool framing_sound(const boost::beast::http::fields& fields, bool chunked);
// True when the bytes hold a LF that no CR goes before: in what the parser
// leaves of a chunked body (a chunk line or the trailers not yet whole), a
// line end of LF alone, for which Beast 1.74 would wait until the body's
// bound.
bool has_bare_lf(std::string_view bytes);

}  // namespace mirel
