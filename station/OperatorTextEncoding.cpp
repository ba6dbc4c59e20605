#include "station/OperatorTextEncoding.h"

#include <nlohmann/json.hpp>

namespace tessel {
namespace {

constexpr char kTextKey[] = "text";
constexpr char kValuesKey[] = "values";
// Every encoded text starts so; a text kept as it was shown never does.
constexpr std::string_view kOpening = R"({"text":")";
// A text has places for nine values at most.
constexpr size_t kMostValues = 9;

}  // namespace

std::string EncodeOperatorText(const OperatorText& text) {
    const nlohmann::json encoded = {{kTextKey, TextName(text.Id)}, {kValuesKey, text.Args}};
    // The object's keys come out in order, so the text opens as kOpening; a value that is no
    // valid UTF-8 is kept with its bad bytes replaced rather than lost.
    return encoded.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::optional<OperatorText> DecodeOperatorText(const std::string& stored) {
    if (stored.compare(0, kOpening.size(), kOpening) != 0) return std::nullopt;
    const nlohmann::json encoded = nlohmann::json::parse(stored, nullptr, false);
    if (!encoded.is_object() || encoded.size() != 2) return std::nullopt;
    const auto name = encoded.find(kTextKey);
    const auto values = encoded.find(kValuesKey);
    if (name == encoded.end() || !name->is_string() || values == encoded.end() ||
        !values->is_array() || values->size() > kMostValues)
        return std::nullopt;
    const std::optional<TextId> id = TextNamed(name->get_ref<const std::string&>());
    if (!id) return std::nullopt;
    std::vector<std::string> args;
    for (const nlohmann::json& value : *values) {
        if (!value.is_string()) return std::nullopt;
        args.push_back(value.get<std::string>());
    }
    return OperatorText(*id, std::move(args));
}

}  // namespace tessel
