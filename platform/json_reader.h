#pragma once

#include <memory>
#include <optional>
#include <string_view>

namespace trr::platform {

enum class JsonKind { Null, Boolean, Number, String, Array, Object };

/// One parsed JSON text (RFC 8259, no extension). It owns the parsed tree; views into it live as long as it.
class JsonDocument {
public:
    /// Parses `text` whole. Returns nullopt when it is not exactly one JSON text (also for empty or blank
    /// text, trailing characters, comments, NaN, single quotes or trailing commas). A number is held to the
    /// grammar alone: one beyond 64-bit integers or the range of a double is accepted.
    static std::optional<JsonDocument> parse(std::string_view text);

    JsonDocument(JsonDocument&& other) noexcept;
    JsonDocument& operator=(JsonDocument&& other) noexcept;
    JsonDocument(const JsonDocument&) = delete;
    JsonDocument& operator=(const JsonDocument&) = delete;
    ~JsonDocument();

    /// The kind of the top-level value.
    [[nodiscard]] JsonKind rootKind() const;

    /// The kind of the top-level object's member named `name` (compared after unescaping, case-sensitive),
    /// or nullopt when the top level is not an object or has no such member. Nested objects are not searched.
    [[nodiscard]] std::optional<JsonKind> rootMemberKind(std::string_view name) const;

    /// The unescaped text of the top-level member `name` when it is a string; nullopt otherwise.
    [[nodiscard]] std::optional<std::string_view> rootMemberString(std::string_view name) const;

private:
    struct Tree;
    explicit JsonDocument(std::unique_ptr<Tree> tree);
    std::unique_ptr<Tree> tree_;
};

}  // namespace trr::platform
