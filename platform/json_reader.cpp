#include "platform/json_reader.h"

#include <simdjson.h>

#include <algorithm>
#include <string>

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

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool mayBeInNumber(char c) { return isDigit(c) || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E'; }

/// Whether `token` is exactly one number of RFC 8259's grammar.
bool isJsonNumber(std::string_view token) {
    std::size_t pos = 0;
    const auto at = [&](std::size_t i) { return i < token.size() ? token[i] : '\0'; };
    const auto skipDigits = [&] {
        const std::size_t first = pos;
        while (isDigit(at(pos))) {
            ++pos;
        }
        return pos > first;
    };
    if (at(pos) == '-') {
        ++pos;
    }
    if (at(pos) == '0') {
        ++pos;
    } else if (!skipDigits()) {
        return false;
    }
    if (at(pos) == '.') {
        ++pos;
        if (!skipDigits()) {
            return false;
        }
    }
    if (at(pos) == 'e' || at(pos) == 'E') {
        ++pos;
        if (at(pos) == '+' || at(pos) == '-') {
            ++pos;
        }
        if (!skipDigits()) {
            return false;
        }
    }
    return pos == token.size();
}

/// `text` with every well-formed number outside strings written as 0 and padded with blanks, so that its
/// structure and the kinds of its values stay as they were. Malformed numbers are left as they are.
std::string withNumbersAsZero(std::string_view text) {
    std::string masked(text);
    std::size_t pos = 0;
    while (pos < masked.size()) {
        if (masked[pos] == '"') {
            ++pos;
            while (pos < masked.size() && masked[pos] != '"') {
                pos += masked[pos] == '\\' ? 2 : 1;  // an escape is never shorter than two characters
            }
            ++pos;
            continue;
        }
        if (masked[pos] != '-' && !isDigit(masked[pos])) {
            ++pos;
            continue;
        }
        std::size_t end = pos;
        while (end < masked.size() && mayBeInNumber(masked[end])) {
            ++end;
        }
        if (isJsonNumber(std::string_view(masked).substr(pos, end - pos))) {
            masked[pos] = '0';
            std::fill(masked.begin() + static_cast<std::ptrdiff_t>(pos) + 1,
                      masked.begin() + static_cast<std::ptrdiff_t>(end), ' ');
        }
        pos = end;
    }
    return masked;
}

}  // namespace

JsonDocument::JsonDocument(std::unique_ptr<Tree> tree) : tree_(std::move(tree)) {}
JsonDocument::JsonDocument(JsonDocument&&) noexcept = default;
JsonDocument& JsonDocument::operator=(JsonDocument&&) noexcept = default;
JsonDocument::~JsonDocument() = default;

std::optional<JsonDocument> JsonDocument::parse(std::string_view text) {
    auto tree = std::make_unique<Tree>();
    // Copies into a padded buffer; the caller's line stays untouched.
    simdjson::error_code error = tree->parser.parse(text.data(), text.size(), true).get(tree->root);
    if (error == simdjson::NUMBER_ERROR) {
        // simdjson refuses integers beyond 64 bits and numbers beyond a double's range, which RFC 8259 allows.
        // No number's value is ever read, so the text is parsed again with every well-formed number as 0.
        const std::string masked = withNumbersAsZero(text);
        error = tree->parser.parse(masked.data(), masked.size(), true).get(tree->root);
    }
    if (error != simdjson::SUCCESS) {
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
