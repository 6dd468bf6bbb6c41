#pragma once
// Records and bodies are JSON objects whose member order is kept.
#include <functional>
#include <string>

#include <nlohmann/json.hpp>

namespace mirel {
using Json = nlohmann::ordered_json;

// Compact UTF-8 text with non-ASCII characters left unescaped; invalid
// UTF-8 inside strings is replaced rather than thrown on.
inline std::string dump_json(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}
}  // namespace mirel

// The JSON type's code is compiled once, in json.cpp, rather than in every
// translation unit that uses it: the value type, its object map and list,
// the writer, the const iterator, the brace-list element and the parser over
// the two inputs the program parses (a string's bytes and a C string). Each
// translation unit still sees the bodies, so the optimiser inlines them as
// before; it only stops emitting its own copies. Member templates (get<T>(),
// the converting constructors) and the mutable iterator, whose converting
// members do not compile for an explicit instantiation, stay implicit. The
// precompiled headers include this header, so every target's translation
// units see these declarations, the tests' and the benchmarks' too.
namespace mirel::json_instances {
namespace nd = nlohmann::detail;
using StringInput = nd::iterator_input_adapter<std::string::const_iterator>;
using CharInput = nd::iterator_input_adapter<const char*>;
}  // namespace mirel::json_instances

extern template class nlohmann::basic_json<nlohmann::ordered_map>;
extern template struct nlohmann::ordered_map<std::string, nlohmann::ordered_json, std::less<>>;
extern template class std::vector<nlohmann::ordered_json>;
extern template class nlohmann::detail::serializer<nlohmann::ordered_json>;
extern template class nlohmann::detail::json_ref<nlohmann::ordered_json>;
extern template class nlohmann::detail::iter_impl<const nlohmann::ordered_json>;
extern template class nlohmann::detail::json_sax_dom_parser<nlohmann::ordered_json>;
extern template class nlohmann::detail::json_sax_dom_callback_parser<nlohmann::ordered_json>;
extern template class nlohmann::detail::lexer<nlohmann::ordered_json, mirel::json_instances::StringInput>;
extern template class nlohmann::detail::parser<nlohmann::ordered_json, mirel::json_instances::StringInput>;
extern template class nlohmann::detail::lexer<nlohmann::ordered_json, mirel::json_instances::CharInput>;
extern template class nlohmann::detail::parser<nlohmann::ordered_json, mirel::json_instances::CharInput>;
