#include "platform/json_reader.h"

#include <simdjson.h>

namespace trr::platform {

// The DOM parser validates the whole text, unlike the on-demand front end, which would let malformed parts
// that are never visited pass. Its nesting limit refuses absurdly deep texts without recursion.
struct JsonDocument::Tree {
    simdjson::dom::parser parser;
    simdjson::dom::element root;
};

namespace {

JsonKind kindOf(simdjson::dom::element_type type) {
    using simdjson::dom::element_type;
    switch (type) {
        case element_type::ARRAY: return JsonKind::Array;
        case element_type::OBJECT: return JsonKind::Object;
        case element_type::STRING: return JsonKind::String;
        case element_type::BOOL: return JsonKind::Boolean;
        case element_type::NULL_VALUE: return JsonKind::Null;
        case element_type::INT64:
        case element_type::UINT64:
        case element_type::DOUBLE: return JsonKind::Number;
    }
    return JsonKind::Null;
}

std::optional<simdjson::dom::element> rootMember(const simdjson::dom::element& root, std::string_view name) {
    simdjson::dom::object object;
    if (root.get_object().get(object) != simdjson::SUCCESS) {
        return std::nullopt;
    }
    for (const auto field : object) {  // first member of that name wins
        if (field.key == name) {
            return field.value;
        }
    }
    return std::nullopt;
}

}  // namespace

JsonDocument::JsonDocument(std::unique_ptr<Tree> tree) : tree_(std::move(tree)) {}
JsonDocument::JsonDocument(JsonDocument&&) noexcept = default;
JsonDocument& JsonDocument::operator=(JsonDocument&&) noexcept = default;
JsonDocument::~JsonDocument() = default;

std::optional<JsonDocument> JsonDocument::parse(std::string_view text) {
    auto tree = std::make_unique<Tree>();
    // Copies into a padded buffer; the caller's line stays untouched.
    if (tree->parser.parse(text.data(), text.size(), true).get(tree->root) != simdjson::SUCCESS) {
        return std::nullopt;
    }
    return JsonDocument(std::move(tree));
}

JsonKind JsonDocument::rootKind() const { return kindOf(tree_->root.type()); }

std::optional<JsonKind> JsonDocument::rootMemberKind(std::string_view name) const {
    const auto member = rootMember(tree_->root, name);
    if (!member) {
        return std::nullopt;
    }
    return kindOf(member->type());
}

std::optional<std::string_view> JsonDocument::rootMemberString(std::string_view name) const {
    const auto member = rootMember(tree_->root, name);
    std::string_view text;
    if (!member || member->get_string().get(text) != simdjson::SUCCESS) {
        return std::nullopt;
    }
    return text;
}

}  // namespace trr::platform
