/*
 * Result<T> holds either a T or an Error in a variant, and Result<void> keeps only an optional
 * Error. Both convert implicitly from a value, an Error or the Unexpected that fail() builds, so a
 * function can return any of these directly. Accessors assert when the Result is in the other
 * state. FENNICK_TRY and FENNICK_TRY_ASSIGN unwrap a Result and return its Error early from the
 * enclosing function, whose return type must accept an Error.
 */
#pragma once
// Result<T>: a value or an Error (std::expected is not in g++ 12).
#include <cassert>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

#include "common/error.hpp"

namespace fennick {

struct Unexpected {
    Error error;
};
inline Unexpected fail(Error e) { return Unexpected{std::move(e)}; }
inline Unexpected fail(std::string message) { return Unexpected{Error::make(std::move(message))}; }

template <class T>
class [[nodiscard]] Result {
public:
    Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}
    // Result, Unexpected and Error are excluded so copies and failures reach their own
    // constructors and are never built into a T.
    template <class U, class = std::enable_if_t<
                           std::is_constructible_v<T, U&&> && !std::is_same_v<std::decay_t<U>, Result> &&
                           !std::is_same_v<std::decay_t<U>, Unexpected> && !std::is_same_v<std::decay_t<U>, Error>>>
    Result(U&& value) : v_(std::in_place_index<0>, T(std::forward<U>(value))) {}
    Result(Unexpected u) : v_(std::in_place_index<1>, std::move(u.error)) {}
    Result(Error e) : v_(std::in_place_index<1>, std::move(e)) {}

    bool ok() const { return v_.index() == 0; }
    explicit operator bool() const { return ok(); }

    T& value() & {
        assert(ok());
        return std::get<0>(v_);
    }
    const T& value() const& {
        assert(ok());
        return std::get<0>(v_);
    }
    // The rvalue overload moves the value out, leaving a moved-from T behind; FENNICK_TRY_ASSIGN
    // relies on it to avoid a copy.
    T&& value() && {
        assert(ok());
        return std::get<0>(std::move(v_));
    }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    T&& operator*() && { return std::move(*this).value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }

    const Error& error() const& {
        assert(!ok());
        return std::get<1>(v_);
    }
    Error&& error() && {
        assert(!ok());
        return std::get<1>(std::move(v_));
    }

    // Adds an outer context text to a failure; a success passes through.
    Result context(std::string outer) && {
        if (ok()) return std::move(*this);
        return std::move(std::get<1>(v_)).context(std::move(outer));
    }

private:
    std::variant<T, Error> v_;
};

template <>
class [[nodiscard]] Result<void> {
public:
    Result() = default;
    Result(Unexpected u) : e_(std::move(u.error)) {}
    Result(Error e) : e_(std::move(e)) {}

    bool ok() const { return !e_.has_value(); }
    explicit operator bool() const { return ok(); }
    const Error& error() const& {
        assert(!ok());
        return *e_;
    }
    Error&& error() && {
        assert(!ok());
        return std::move(*e_);
    }

    Result context(std::string outer) && {
        if (ok()) return {};
        return std::move(*e_).context(std::move(outer));
    }

private:
    std::optional<Error> e_;
};

}  // namespace fennick

// Returns the error of a failed Result from the enclosing function.
#define FENNICK_TRY(expr)                                                   \
    do {                                                                    \
        auto&& fennick_try_r_ = (expr);                                     \
        if (!fennick_try_r_.ok()) return std::move(fennick_try_r_).error(); \
    } while (0)

// Declares or assigns `lhs` from the value of a Result, or returns its error from the enclosing
// function: FENNICK_TRY_ASSIGN(auto settings, load_user_settings(StoredKey::read));
#define FENNICK_TRY_ASSIGN(lhs, expr) FENNICK_TRY_ASSIGN_(FENNICK_TRY_NAME_(fennick_try_v_, __LINE__), lhs, expr)
// The Result is bound by reference, which extends a temporary's lifetime. The macro expands to
// bare statements, so `lhs` may be a declaration that stays visible afterwards; for the same
// reason it cannot stand alone under an unbraced if.
#define FENNICK_TRY_ASSIGN_(tmp, lhs, expr)       \
    auto&& tmp = (expr);                          \
    if (!tmp.ok()) return std::move(tmp).error(); \
    lhs = std::move(tmp).value()
// The extra level expands __LINE__ to its number before ## pastes it, giving each line's temporary
// its own name.
#define FENNICK_TRY_NAME_(a, b) FENNICK_TRY_CONCAT_(a, b)
#define FENNICK_TRY_CONCAT_(a, b) a##b
