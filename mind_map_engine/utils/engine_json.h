#pragma once

// The engine's JSON type: nlohmann's ordered JSON, since the key order of a stored mind
// map is part of its form. Include this header rather than <nlohmann/json.hpp>: it
// declares the class templates as compiled once, in engine_json_instances.cpp.

#include <nlohmann/json.hpp>

#include <string>

namespace mind_map {
using Json = nlohmann::ordered_json;
}

// Keep this list and the one in engine_json_instances.cpp the same.
extern template class nlohmann::basic_json<nlohmann::ordered_map>;
extern template class nlohmann::ordered_map<std::string, nlohmann::ordered_json>;
extern template class std::vector<nlohmann::ordered_json>;
namespace nlohmann::detail {
extern template class iter_impl<const ordered_json>;
extern template class serializer<ordered_json>;
extern template class lexer<ordered_json, iterator_input_adapter<std::string::const_iterator>>;
extern template class parser<ordered_json, iterator_input_adapter<std::string::const_iterator>>;
extern template class lexer<ordered_json, iterator_input_adapter<const char *>>;
extern template class parser<ordered_json, iterator_input_adapter<const char *>>;
extern template class json_sax_dom_parser<ordered_json>;
extern template class json_sax_dom_callback_parser<ordered_json>;
} // namespace nlohmann::detail
