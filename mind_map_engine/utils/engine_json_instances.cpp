// The one place the JSON class templates declared in engine_json.h are compiled for the engine.

#include "mind_map_engine/utils/engine_json.h"

template class nlohmann::basic_json<nlohmann::ordered_map>;
template class nlohmann::ordered_map<std::string, nlohmann::ordered_json>;
template class std::vector<nlohmann::ordered_json>;
namespace nlohmann::detail {
template class iter_impl<const ordered_json>;
template class serializer<ordered_json>;
template class lexer<ordered_json, iterator_input_adapter<std::string::const_iterator>>;
template class parser<ordered_json, iterator_input_adapter<std::string::const_iterator>>;
template class lexer<ordered_json, iterator_input_adapter<const char *>>;
template class parser<ordered_json, iterator_input_adapter<const char *>>;
template class json_sax_dom_parser<ordered_json>;
template class json_sax_dom_callback_parser<ordered_json>;
} // namespace nlohmann::detail
