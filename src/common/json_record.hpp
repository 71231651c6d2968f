#pragma once
// Records as JSON, one table per record: each field's key, what its absence means, and how its
// value is read and written. The table reads the record as an object or as the positional array
// of its fields, and writes it as an object with every key in table order.
//
// Errors are serde's texts. A value read from text gives its place (" at line L column C"); one
// handed over by `parsed_value` has none (see `at`).
//
//   struct Hotkeys { std::string show; std::optional<std::string> note; };
//   const json::Record<Hotkeys>& record_table(std::type_identity<Hotkeys>) {  // found by ADL
//       static const json::Record<Hotkeys> table{"struct Hotkeys", json::Forms::object_or_array,
//           {json::field<&Hotkeys::show>("show"), json::field<&Hotkeys::note>("note", json::Absent::optional)}};
//       return table;
//   }
//   Result<Hotkeys> h = json::read_record<Hotkeys>(value);
//   json::Json j = json::write_record(h);
#include <concepts>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "common/json.hpp"
#include "common/result.hpp"

namespace fennick::json {

// What a key's absence means.
enum class Absent {
    required,   // "missing field `key`"
    optional,   // reads as none; the array form still needs its element, which may be null
    defaulted,  // the field's fill (or the value a new record has), in both forms
};

enum class Forms { object_only, object_or_array };

template <class T>
struct Field {
    std::string_view key;
    Absent absent;
    Result<void> (*read)(const Value&, T&);
    Json (*write)(const T&);     // null: the field is only read
    void (*fill)(T&) = nullptr;  // Absent::defaulted; null: what T{} holds
};

template <class T>
struct Record {
    std::string_view type_name;  // what any other value should have been: "struct AppSettings"
    Forms forms;
    std::vector<Field<T>> fields;  // in the order written and in array form
};

// A record type whose table `const Record<R>& record_table(std::type_identity<R>)` is declared
// beside it (found by argument-dependent lookup).
template <class R>
concept Tabled = requires {
    { record_table(std::type_identity<R>{}) } -> std::same_as<const Record<R>&>;
};

// Reading one value into its place; the first failure ends the whole read.
Result<void> read_value(const Value& v, std::string& out);  // "a string"
Result<void> read_value(const Value& v, bool& out);         // "a boolean"
template <class T>
Result<void> read_value(const Value& v, std::optional<T>& out);  // null: none
template <class T>
Result<void> read_value(const Value& v, std::vector<T>& out);  // "a sequence", element by element
template <Tabled R>
Result<void> read_value(const Value& v, R& out);

Json write_value(const std::string& s);
template <std::same_as<bool> B>  // not an int or a pointer that would convert
Json write_value(B b) {
    return b;
}
template <Tabled R>
Json write_value(const R& r);
// What the writers take: strings, flags, records with tables, and optionals and lists of them.
template <class T>
struct Writable : std::bool_constant<std::is_same_v<T, std::string> || std::is_same_v<T, bool> || Tabled<T>> {};
template <class T>
struct Writable<std::optional<T>> : Writable<T> {};
template <class T>
struct Writable<std::vector<T>> : Writable<T> {};
template <class T>
    requires Writable<T>::value
Json write_value(const std::optional<T>& v);  // none: null
template <class T>
    requires Writable<T>::value
Json write_value(const std::vector<T>& list);

// The errors of the record forms.
// "missing field `key` at line L column C" (the place is the object's end)
Error missing_field(const Value& object, std::string_view key);
Error duplicate_field(std::string_view key, const Value& second);
// "invalid length N, expected struct AppSettings with 6 elements": the count is the table's.
Error short_array(const Value& array, std::string_view type_name, size_t fields);
Error long_array(const Value& array, size_t fields);

template <class T>
Result<T> read_record(const Value& v, const Record<T>& record) {
    T out{};
    const auto& fields = record.fields;
    const size_t n = fields.size();
    if (v.kind == Kind::Object) {
        std::vector<bool> seen(n, false);
        for (const auto& [key, member] : v.members) {
            size_t f = 0;
            while (f < n && fields[f].key != key) ++f;
            if (f == n) continue;  // unknown keys are skipped, whatever their values
            if (seen[f]) return duplicate_field(key, member);
            seen[f] = true;
            FENNICK_TRY(fields[f].read(member, out));
        }
        for (size_t f = 0; f < n; ++f) {
            if (seen[f]) continue;
            if (fields[f].absent == Absent::required) return missing_field(v, fields[f].key);
            if (fields[f].fill) fields[f].fill(out);
        }
        return out;
    }
    if (v.kind == Kind::Array && record.forms == Forms::object_or_array) {
        for (size_t f = 0; f < n; ++f) {
            if (f < v.items.size()) {
                FENNICK_TRY(fields[f].read(v.items[f], out));
            } else if (fields[f].absent != Absent::defaulted) {
                return short_array(v, record.type_name, n);
            } else if (fields[f].fill) {
                fields[f].fill(out);
            }
        }
        if (v.items.size() > n) return long_array(v, n);
        return out;
    }
    return invalid_type(v, record.type_name);
}

template <Tabled R>
Result<R> read_record(const Value& v) {
    return read_record(v, record_table(std::type_identity<R>{}));
}

template <class T>
Json write_record(const T& r, const Record<T>& record) {
    Json j = Json::object();
    for (const auto& field : record.fields) {
        if (field.write) j[std::string(field.key)] = field.write(r);
    }
    return j;
}

template <Tabled R>
Json write_record(const R& r) {
    return write_record(r, record_table(std::type_identity<R>{}));
}

// A row for a data member, read and written by the overloads above, or read by `Read`
// (`Result<void> Read(const Value&, M&)`) where the member needs a rule of its own.
template <class>
struct MemberOf;
template <class T, class M>
struct MemberOf<M T::*> {
    using Owner = T;
    using Type = M;
};

template <auto Member, auto Read = nullptr>
Field<typename MemberOf<decltype(Member)>::Owner> field(
    std::string_view key, Absent absent = Absent::required,
    void (*fill)(typename MemberOf<decltype(Member)>::Owner&) = nullptr) {
    using T = typename MemberOf<decltype(Member)>::Owner;
    using M = typename MemberOf<decltype(Member)>::Type;
    Field<T> f{key, absent, nullptr, nullptr, fill};
    if constexpr (std::is_null_pointer_v<decltype(Read)>) {
        f.read = [](const Value& v, T& r) { return read_value(v, r.*Member); };
    } else {
        f.read = [](const Value& v, T& r) { return Read(v, r.*Member); };
    }
    if constexpr (Writable<M>::value) {
        f.write = [](const T& r) { return write_value(r.*Member); };
    }
    return f;
}

template <class T>
Result<void> read_value(const Value& v, std::optional<T>& out) {
    if (v.kind == Kind::Null) {
        out.reset();
        return {};
    }
    T value{};
    FENNICK_TRY(read_value(v, value));
    out = std::move(value);
    return {};
}

template <class T>
Result<void> read_value(const Value& v, std::vector<T>& out) {
    if (v.kind != Kind::Array) return invalid_type(v, "a sequence");
    out.clear();
    out.reserve(v.items.size());
    for (const auto& item : v.items) {
        T value{};
        FENNICK_TRY(read_value(item, value));
        out.push_back(std::move(value));
    }
    return {};
}

template <Tabled R>
Result<void> read_value(const Value& v, R& out) {
    FENNICK_TRY_ASSIGN(out, read_record<R>(v));
    return {};
}

template <class T>
    requires Writable<T>::value
Json write_value(const std::optional<T>& v) {
    return v ? write_value(*v) : Json(nullptr);
}

template <class T>
    requires Writable<T>::value
Json write_value(const std::vector<T>& list) {
    Json a = Json::array();
    for (const auto& item : list) a.push_back(write_value(item));
    return a;
}

template <Tabled R>
Json write_value(const R& r) {
    return write_record(r);
}

}  // namespace fennick::json
