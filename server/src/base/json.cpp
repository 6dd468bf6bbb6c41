// The one translation unit that compiles the JSON type's code (base/json.hpp
// declares these instantiations extern everywhere else).
#include "base/json.hpp"

// The explicit instantiation of the map below spells out its comparator. If the library's object_t
// used another one, that line would still compile but build a map the JSON type never uses.
static_assert(std::is_same_v<nlohmann::ordered_json::object_t,
                             nlohmann::ordered_map<std::string, nlohmann::ordered_json, std::less<>>>,
              "the object map instantiated here is the JSON type's own");

// Each line here pairs with an extern declaration in base/json.hpp. One declared there and not
// defined here can leave undefined symbols at link time, so change both lists together.
template class nlohmann::basic_json<nlohmann::ordered_map>;
template struct nlohmann::ordered_map<std::string, nlohmann::ordered_json, std::less<>>;
template class std::vector<nlohmann::ordered_json>;
template class nlohmann::detail::serializer<nlohmann::ordered_json>;
template class nlohmann::detail::json_ref<nlohmann::ordered_json>;
template class nlohmann::detail::iter_impl<const nlohmann::ordered_json>;
template class nlohmann::detail::json_sax_dom_parser<nlohmann::ordered_json>;
template class nlohmann::detail::json_sax_dom_callback_parser<nlohmann::ordered_json>;
template class nlohmann::detail::lexer<nlohmann::ordered_json, mirel::json_instances::StringInput>;
template class nlohmann::detail::parser<nlohmann::ordered_json, mirel::json_instances::StringInput>;
template class nlohmann::detail::lexer<nlohmann::ordered_json, mirel::json_instances::CharInput>;
template class nlohmann::detail::parser<nlohmann::ordered_json, mirel::json_instances::CharInput>;
