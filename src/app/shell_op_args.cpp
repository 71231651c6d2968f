/*
 * Defines the read tables that turn each shell operation's JSON argument object into its struct.
 * Each table names the record "arguments", accepts objects only, and maps keys to members; a field
 * marked Absent::optional may be missing, the others must be present. Integer fields go through
 * read_int, which accepts any JSON number that is a whole value within ±1e9. Each table is a
 * function-local static, built on its first use and shared after.
 */
#include "app/shell_op_args.hpp"

#include <cmath>
#include <cstdlib>

namespace fennick::app {

namespace {

// A whole number of a size a window may have; JSON writes it as any number.
Result<void> read_int(const json::Value& v, int& out) {
    if (v.kind != json::Kind::Number) return json::invalid_type(v, "an integer");
    // The number's own text is parsed, so 3.0 reads as 3 and 3e2 as 300.
    const double d = std::strtod(v.text.c_str(), nullptr);
    // Fractions, infinities and magnitudes beyond 1e9 are refused: 2.5 fails and 1e10 fails, while
    // -0 passes and reads as 0.
    if (!std::isfinite(d) || d != std::floor(d) || d < -1e9 || d > 1e9) return json::invalid_type(v, "an integer");
    // The ±1e9 bound keeps the value inside int's range, so this cast is exact.
    out = static_cast<int>(d);
    return {};
}

// An absent size keeps the window's default; null is no size.
Result<void> read_optional_int(const json::Value& v, std::optional<int>& out) {
    // A present value must be an integer; the optional is set only once reading succeeds.
    int n = 0;
    FENNICK_TRY(read_int(v, n));
    out = n;
    return {};
}

// Takes any JSON value unchanged, so an emitted payload keeps whatever the page sent.
Result<void> read_any(const json::Value& v, json::Value& out) {
    out = v;
    return {};
}

using json::Absent;
using json::field;

constexpr auto OBJECTS = json::Forms::object_only;

}  // namespace

const json::Record<LabelArgs>& record_table(std::type_identity<LabelArgs>) {
    // Only the label is read, and it is required.
    static const json::Record<LabelArgs> table{"arguments", OBJECTS, {field<&LabelArgs::label>("label")}};
    return table;
}

const json::Record<SizeArgs>& record_table(std::type_identity<SizeArgs>) {
    static const json::Record<SizeArgs> table{
        "arguments",
        OBJECTS,
        {field<&SizeArgs::label>("label"), field<&SizeArgs::width, read_int>("width"),
         field<&SizeArgs::height, read_int>("height")}};
    return table;
}

const json::Record<CreateArgs>& record_table(std::type_identity<CreateArgs>) {
    // Everything but the label may be left out; window_create then keeps WindowOptions' own
    // values.
    static const json::Record<CreateArgs> table{
        "arguments",
        OBJECTS,
        {field<&CreateArgs::label>("label"), field<&CreateArgs::url>("url", Absent::optional),
         field<&CreateArgs::title>("title", Absent::optional),
         field<&CreateArgs::width, read_optional_int>("width", Absent::optional),
         field<&CreateArgs::height, read_optional_int>("height", Absent::optional),
         field<&CreateArgs::min_width, read_optional_int>("min_width", Absent::optional),
         field<&CreateArgs::min_height, read_optional_int>("min_height", Absent::optional),
         field<&CreateArgs::center>("center", Absent::optional), field<&CreateArgs::focus>("focus", Absent::optional),
         field<&CreateArgs::resizable>("resizable", Absent::optional),
         field<&CreateArgs::decorations>("decorations", Absent::optional),
         field<&CreateArgs::transparent>("transparent", Absent::optional),
         field<&CreateArgs::shadow>("shadow", Absent::optional)}};
    return table;
}

const json::Record<ListenArgs>& record_table(std::type_identity<ListenArgs>) {
    static const json::Record<ListenArgs> table{"arguments", OBJECTS, {field<&ListenArgs::event>("event")}};
    return table;
}

const json::Record<UnlistenArgs>& record_table(std::type_identity<UnlistenArgs>) {
    // The id goes through read_int, so a fractional listener id is refused.
    static const json::Record<UnlistenArgs> table{"arguments", OBJECTS, {field<&UnlistenArgs::id, read_int>("id")}};
    return table;
}

const json::Record<EmitArgs>& record_table(std::type_identity<EmitArgs>) {
    static const json::Record<EmitArgs> table{"arguments",
                                              OBJECTS,
                                              {field<&EmitArgs::target>("target"), field<&EmitArgs::event>("event"),
                                               field<&EmitArgs::payload, read_any>("payload", Absent::optional)}};
    return table;
}

const json::Record<UrlArgs>& record_table(std::type_identity<UrlArgs>) {
    static const json::Record<UrlArgs> table{"arguments", OBJECTS, {field<&UrlArgs::url>("url")}};
    return table;
}

const json::Record<NotifyArgs>& record_table(std::type_identity<NotifyArgs>) {
    static const json::Record<NotifyArgs> table{
        "arguments", OBJECTS, {field<&NotifyArgs::title>("title", Absent::optional), field<&NotifyArgs::body>("body")}};
    return table;
}

}  // namespace fennick::app
