// A small JSON value with an ordered object, a writer and a strict reader: enough for the
// settings export and import, which must keep key order and exact integers.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace nerim {

class Json {
public:
    enum class Type : std::uint8_t { Null, Bool, Number, String, Array, Object };
    using Member = std::pair<std::string, Json>;

    Json() = default;
    Json(std::nullptr_t) {}
    Json(bool b) : type_(Type::Bool), bool_(b) {}
    Json(int v) : Json(static_cast<std::int64_t>(v)) {}
    Json(unsigned v) : Json(static_cast<std::int64_t>(v)) {}
    Json(std::int64_t v) : type_(Type::Number), int_(v), double_(static_cast<double>(v)) {}
    Json(double v);
    Json(std::string s) : type_(Type::String), string_(std::move(s)) {}
    Json(std::string_view s) : Json(std::string(s)) {}
    Json(const char* s) : Json(std::string(s)) {}

    static Json array() { return Json(Type::Array); }
    static Json object() { return Json(Type::Object); }

    Type type() const { return type_; }
    bool isNull() const { return type_ == Type::Null; }
    bool isBool() const { return type_ == Type::Bool; }
    bool isNumber() const { return type_ == Type::Number; }
    // A number without fraction that fits in 64 bits.
    bool isInteger() const { return type_ == Type::Number && isInteger_; }
    bool isString() const { return type_ == Type::String; }
    bool isArray() const { return type_ == Type::Array; }
    bool isObject() const { return type_ == Type::Object; }

    bool asBool() const { return bool_; }
    std::int64_t asInt() const { return int_; }
    double asDouble() const { return double_; }
    const std::string& asString() const { return string_; }

    // Arrays.
    const std::vector<Json>& items() const { return items_; }
    void push(Json v) { items_.push_back(std::move(v)); }
    std::size_t size() const { return isObject() ? members_.size() : items_.size(); }

    // Objects keep their members in insertion order.
    const std::vector<Member>& members() const { return members_; }
    const Json* find(std::string_view key) const;
    // Adds the key when missing.
    Json& operator[](std::string_view key);

    // Two-space indented text; compact with indent < 0.
    std::string dump(int indent = 2) const;
    // On failure returns nullopt and describes the fault with its line and column in error.
    static std::optional<Json> parse(std::string_view text, std::string* error);

    bool operator==(const Json& other) const;

private:
    explicit Json(Type t) : type_(t) {}
    void dumpTo(std::string& out, int indent, int depth) const;

    Type type_ = Type::Null;
    bool bool_ = false;
    bool isInteger_ = true;
    std::int64_t int_ = 0;
    double double_ = 0;
    std::string string_;
    std::vector<Json> items_;
    std::vector<Member> members_;
};

// Kind names for messages: "a string", "an object", ...
std::string_view jsonTypeName(Json::Type t);

}  // namespace nerim
