#pragma once

// The JSON type of the wire and storage edges: nlohmann's ordered JSON (key order is
// part of several formats). Include this header rather than <nlohmann/json.hpp>: it
// declares the library's class templates as compiled once, in json_instances.cpp, so
// a file that parses, reads and dumps JSON does not compile them again.

#include <nlohmann/json.hpp>

#include <string>

namespace core {
using Json = nlohmann::ordered_json;
}

// Keep this list and the one in json_instances.cpp the same.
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
