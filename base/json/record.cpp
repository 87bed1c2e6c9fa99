// The record kit's error texts and the readers that need no template: every
// message a record reader gives is made here.
#include "base/json/record.hpp"

#include <atomic>
#include <cmath>
#include <exception>
#include <system_error>
#include <thread>

#include <fmt/format.h>

namespace base::json {

namespace {

// `a`, `a` or `b`, one of `a`, `b`, `c`.
std::string one_of(std::span<const std::string_view> names) {
    // `names` must not be empty: with no names the text would end after "one of ". unknown_variant
    // answers that case before it calls here.
    if (names.size() == 1) return fmt::format("`{}`", names[0]);
    if (names.size() == 2) return fmt::format("`{}` or `{}`", names[0], names[1]);
    std::string out = "one of ";
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0) out += ", ";
        out += fmt::format("`{}`", names[i]);
    }
    return out;
}

// Takes the found part as ready text, so fail_not_unit can put words there where it has no Value
// to describe.
Error invalid_type_text(std::string_view found, std::string_view expected) {
    return Error(fmt::format("invalid type: {}, expected {}", found, expected));
}

std::string elements(std::size_t n) { return n == 1 ? "1 element" : fmt::format("{} elements", n); }

bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

Error missing_field(std::string_view key) { return Error(fmt::format("missing field `{}`", key)); }

Error unknown_variant(std::string_view found, std::span<const std::string_view> expected) {
    if (expected.empty()) return Error(fmt::format("unknown variant `{}`, there are no variants", found));
    return Error(fmt::format("unknown variant `{}`, expected {}", found, one_of(expected)));
}

Error invalid_type(const Value& found, std::string_view expected) {
    return invalid_type_text(describe(found), expected);
}

Error invalid_value(const Value& found, std::string_view expected) {
    return Error(fmt::format("invalid value: {}, expected {}", describe(found), expected));
}

Error invalid_length(std::size_t length, std::string_view expected) {
    return Error(fmt::format("invalid length {}, expected {}", length, expected));
}

namespace detail {

void omission_rule_on_a_field_without_default() {}
void two_fields_with_the_same_key() {}
void two_names_that_are_the_same() {}

// Returns false so that a reader can end with `return fail(...)`. It overwrites an error already
// in `cx`, unlike the sinks' fail, which keeps the first.
bool fail(Ctx& cx, Error error) {
    cx.error = std::move(error);
    return false;
}

bool fail_missing_field(Ctx& cx, std::string_view key) { return fail(cx, missing_field(key)); }

bool fail_invalid_type(Ctx& cx, const Value& found, std::string_view expected) {
    return fail(cx, invalid_type(found, expected));
}

std::string record_expecting(RecordKind kind, std::string_view name) {
    return fmt::format("{} {}", kind == RecordKind::Struct ? "struct" : "struct variant", name);
}

std::string tagged_expecting(Tagging tagging, std::string_view name) {
    switch (tagging) {
        case Tagging::Internal: return fmt::format("internally tagged enum {}", name);
        case Tagging::Adjacent: return fmt::format("adjacently tagged enum {}", name);
        // Shares the return below, whose words are the same ones read_external uses when a value
        // is neither a string nor an object.
        case Tagging::External: break;
    }
    return "string or map";
}

std::string array_expecting(std::size_t n) {
    return n == 0 ? std::string("an empty array") : fmt::format("an array of length {}", n);
}

std::string tuple_expecting(std::size_t n) { return fmt::format("a tuple of size {}", n); }

bool fail_record_type(Ctx& cx, const Value& found, RecordKind kind, std::string_view name) {
    return fail(cx, invalid_type(found, record_expecting(kind, name)));
}

// For a struct P of 2 fields given 3 items: "invalid length 3, expected struct P with 2 elements".
bool fail_record_length(Ctx& cx, std::size_t length, RecordKind kind, std::string_view name, std::size_t fields) {
    return fail(cx, invalid_length(length, fmt::format("{} with {}", record_expecting(kind, name), elements(fields))));
}

bool fail_too_long(Ctx& cx, std::size_t length) {
    return fail(cx, invalid_length(length, "fewer elements in array"));
}

bool fail_in_sequence(Ctx& cx, std::size_t length, std::size_t fields) {
    return fail(cx, invalid_length(length, fmt::format("{} in sequence", elements(fields))));
}

bool fail_array_type(Ctx& cx, const Value& found, std::size_t n) {
    return fail(cx, invalid_type(found, array_expecting(n)));
}

bool fail_array_length(Ctx& cx, std::size_t length, std::size_t n) {
    return fail(cx, invalid_length(length, array_expecting(n)));
}

bool fail_tuple_type(Ctx& cx, const Value& found, std::size_t n) {
    return fail(cx, invalid_type(found, tuple_expecting(n)));
}

bool fail_tuple_length(Ctx& cx, std::size_t length, std::size_t n) {
    return fail(cx, invalid_length(length, tuple_expecting(n)));
}

bool fail_tagged_type(Ctx& cx, const Value& found, Tagging tagging, std::string_view name) {
    return fail(cx, invalid_type(found, tagged_expecting(tagging, name)));
}

bool fail_tagged_length(Ctx& cx, std::size_t length, std::string_view name) {
    return fail(cx, invalid_length(length, tagged_expecting(Tagging::Adjacent, name)));
}

bool fail_unit_variant(Ctx& cx, const Value& found, std::string_view name) {
    return fail(cx, invalid_type(found, fmt::format("unit variant {}", name)));
}

bool fail_not_unit(Ctx& cx, std::string_view expected) {
    return fail(cx, invalid_type_text("unit variant", expected));
}

Error unnamed_enum_value(std::string_view enumeration, long long value) {
    return Error(fmt::format("no name is declared for the value {} of the enumeration {}", value, enumeration));
}

bool read_bool(const Value& v, bool& out, Ctx& cx) {
    if (!v.is_bool()) return fail_invalid_type(cx, v, "a boolean");
    out = v.as_bool();
    return true;
}

// Works at 64 bits for every width: the caller passes the largest value its type holds as `max`,
// and `name` for the message. With max 255, 255 is stored and 256 is an invalid value. `out` is
// left alone on failure.
bool read_unsigned(const Value& v, std::uint64_t max, std::string_view name, std::uint64_t& out, Ctx& cx) {
    switch (v.kind()) {
        case Kind::U64:
            if (v.as_u64() > max) return fail(cx, invalid_value(v, name));
            out = v.as_u64();
            return true;
        // A number held as signed is refused whatever its value, and as an invalid value rather
        // than an invalid type, since it is still an integer.
        case Kind::I64: return fail(cx, invalid_value(v, name));
        default: return fail_invalid_type(cx, v, name);
    }
}

bool read_signed(const Value& v, std::int64_t min, std::int64_t max, std::string_view name, std::int64_t& out,
                 Ctx& cx) {
    switch (v.kind()) {
        case Kind::U64:
            // Compared as unsigned, before the cast below, so 2^63 is refused and not turned
            // negative. This needs `max` to be zero or more; `min` is not looked at here, so it
            // must not be above zero.
            if (v.as_u64() > static_cast<std::uint64_t>(max)) return fail(cx, invalid_value(v, name));
            out = static_cast<std::int64_t>(v.as_u64());
            return true;
        case Kind::I64:
            if (v.as_i64() < min || v.as_i64() > max) return fail(cx, invalid_value(v, name));
            out = v.as_i64();
            return true;
        default: return fail_invalid_type(cx, v, name);
    }
}

bool read_double(const Value& v, double& out, Ctx& cx) {
    // Asks for a number of whatever kind, not for Kind::F64, so integers are read through as_f64
    // too.
    if (!v.is_number()) return fail_invalid_type(cx, v, "f64");
    out = v.as_f64();
    return true;
}

bool read_float(const Value& v, float& out, Ctx& cx) {
    if (!v.is_number()) return fail_invalid_type(cx, v, "f32");
    const double d = v.as_f64();
    // From 2^128 - 2^103 on, rounding to 32 bits would give infinity.
    if (std::isfinite(d) && std::fabs(d) >= 0x1.ffffffp127) return fail(cx, invalid_value(v, "f32"));
    // Infinities and NaN skip the range test and are cast as they are. A finite value a little
    // above the largest float but under the limit rounds down to that largest float.
    out = static_cast<float>(d);
    return true;
}

bool read_string(const Value& v, std::string& out, Ctx& cx) {
    const String* s = v.if_string();
    if (s == nullptr) return fail_invalid_type(cx, v, "a string");
    out = s->view();
    return true;
}

bool read_numeric_key(std::string_view key, Value& number, Ctx& cx, std::string_view expected) {
    // The emptiness test comes first because front() and back() need a character. The tests on
    // both ends also keep out keys such as " 1" or "1 ", which parse would accept because it
    // allows white space around a value.
    if (!key.empty() && is_digit(key.back()) && (is_digit(key.front()) || key.front() == '-')) {
        // The common case: a plain unsigned decimal without leading zeros.
        std::uint64_t u = 0;
        // from_chars would read "007" as 7, but JSON has no leading zeros, so such a key is left
        // to parse, which refuses it. "0" alone passes by its size.
        if (key.front() != '0' || key.size() == 1) {
            auto [end, ec] = std::from_chars(key.data(), key.data() + key.size(), u);
            // Both tests are needed: "12.5" stops at the point with no error, and
            // 18446744073709551616 reaches the end but is out of range. Either goes on to parse.
            if (ec == std::errc() && end == key.data() + key.size()) {
                number = Value(u);
                return true;
            }
        }
        // Anything else that is one JSON number (negative, fractional, beyond 64 bits).
        auto parsed = parse(key);
        // Tells a long run of digits from a number written as a fraction or with an exponent:
        // "1e3" may be held as F64, an integer that ends up there is refused.
        const bool integer = key.find_first_of(".eE") == std::string_view::npos;
        if (parsed && parsed->is_number() && integer && parsed->kind() == Kind::F64) {
            // Too large for 64 bits: the value tree holds it only rounded, so the key is quoted as written.
            return fail(cx, Error(fmt::format("invalid value: integer `{}`, expected {}", key, expected)));
        }
        if (parsed && parsed->is_number()) {
            number = std::move(*parsed);
            return true;
        }
    }
    // Reached when the ends of the key rule it out, and when parse refuses what lies between them,
    // as in "1x2".
    return fail(cx, Error("invalid value: expected key to be a number in quotes"));
}

// Finds a variant by its exact name and gives its position in `names`. `index` is set only on
// success.
bool read_tag(const Value& tag, std::span<const std::string_view> names, std::size_t& index, Ctx& cx) {
    if (const String* name = tag.if_string()) {
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (names[i] == *name) {
                index = i;
                return true;
            }
        }
        return fail(cx, unknown_variant(*name, names));
    }
    // A position in place of a name is taken only in buffered mode. With three names, 2 is
    // accepted and 3 fails with "variant index 0 <= i < 3".
    if (cx.options.buffered && tag.kind() == Kind::U64) {
        if (tag.as_u64() < names.size()) {
            index = static_cast<std::size_t>(tag.as_u64());
            return true;
        }
        return fail(cx, invalid_value(tag, fmt::format("variant index 0 <= i < {}", names.size())));
    }
    return fail_invalid_type(cx, tag, "variant identifier");
}

// Accepts "A" or {"A": payload}. For the plain string `payload` stays null, which
// read_unit_payload takes as a unit. Otherwise it points into `v`, so `v` must outlive its use and
// stay unchanged.
bool read_external(const Value& v, std::span<const std::string_view> names, std::size_t& index,
                   const Value*& payload, Ctx& cx) {
    std::string_view name;
    payload = nullptr;
    if (const String* text = v.if_string()) {
        name = *text;
    } else {
        const Object* obj = v.if_object();
        if (obj == nullptr) return fail_invalid_type(cx, v, "string or map");
        // Exactly one member is required; the two begin() reads below rely on it.
        if (obj->size() != 1) return fail(cx, invalid_value(v, "map with a single key"));
        name = obj->begin()->first;
        payload = &obj->begin()->second;
    }
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i] == name) {
            index = i;
            return true;
        }
    }
    return fail(cx, unknown_variant(name, names));
}

bool read_unit_payload(const Value* payload, Ctx& cx) {
    // Null pointer first: it stands for the plain string form, so it must be caught before the
    // dereference. {"A": null} passes as well, and {"A": {}} only in buffered mode.
    if (payload == nullptr || payload->is_null()) return true;
    if (cx.options.buffered) {
        const Object* obj = payload->if_object();
        if (obj != nullptr && obj->empty()) return true;
    }
    return fail_invalid_type(cx, *payload, "unit");
}

// --- text sink ---

void TextSink::begin_object() { w_.begin_object(); }
void TextSink::end_object() { w_.end_object(); }
void TextSink::begin_array() { w_.begin_array(); }
void TextSink::end_array() { w_.end_array(); }
void TextSink::key(std::string_view name) { w_.key(name); }
void TextSink::null() { w_.null(); }
void TextSink::boolean(bool b) { w_.boolean(b); }
void TextSink::u64(std::uint64_t v) { w_.u64(v); }
void TextSink::i64(std::int64_t v) { w_.i64(v); }
void TextSink::f64(double v) { w_.f64(v); }
void TextSink::f32(float v) { w_.f32(v); }
void TextSink::string(std::string_view s) { w_.string(s); }
void TextSink::value(const Value& v) { w_.value(v); }

// Keeps the first failure and drops later ones. Nothing stops the writing; finish_text reports the
// failure at the end.
void TextSink::fail(Error error) {
    if (!failure) failure = std::move(error);
}

// Sixteen runs for each thread, the calling one included, but no more runs than items: 3 threads
// and 1000 items give 64 runs, 10 items give 10. No items give no runs.
std::size_t sequence_runs(std::size_t count, unsigned threads) {
    return std::min<std::size_t>(count, 16 * (std::size_t{threads} + 1));
}

// Cuts the items 0 to `count` into runs and calls work(run, begin, end) for each, on the helpers
// and on the calling thread. `work` is called from several threads at once, so calls for different
// runs must not touch the same data unguarded. Returns after all runs are done.
void read_in_runs(std::size_t count, unsigned threads,
                  const std::function<void(std::size_t, std::size_t, std::size_t)>& work) {
    const std::size_t runs = sequence_runs(count, threads);
    // One slot for each run, sized before any thread starts. Each slot is written by the one
    // thread that took the run and read only after the joins, so no lock is needed.
    std::vector<std::exception_ptr> thrown(runs);
    std::atomic<std::size_t> next{0};
    const auto take_runs = [&] {
        // The atomic step hands each run to one thread. Threads that finish early take more runs,
        // which evens out runs of unequal cost.
        for (std::size_t run = next++; run < runs; run = next++) {
            try {
                // Each run ends where the next begins, and the last ends at `count`: 10 items in 4
                // runs are cut at 0, 2, 5, 7 and 10.
                work(run, count * run / runs, count * (run + 1) / runs);
            } catch (...) {
                // An exception that left a helper's function would end the program. It is stored
                // instead, and the remaining runs are still worked.
                thrown[run] = std::current_exception();
            }
        }
    };
    std::vector<std::thread> helpers;
    // At most `runs` - 1 helpers, as the calling thread works too. Written as i + 1 < runs so that
    // zero runs cannot wrap around.
    for (std::size_t i = 0; i < threads && i + 1 < runs; ++i) {
        try {
            helpers.emplace_back(take_runs);
        } catch (const std::system_error&) {
            break;  // fewer threads read the same runs
        }
    }
    take_runs();
    // The helpers use this function's locals by reference, so they must all end before it returns
    // or reads `thrown`.
    for (std::thread& helper : helpers) helper.join();
    // Goes by run order, not by time, so when several runs throw, the one with the earliest items
    // is reported.
    for (const std::exception_ptr& error : thrown) {
        if (error) std::rethrow_exception(error);
    }
}

std::expected<std::string, Error> finish_text(Writer&& writer, TextSink& sink) {
    // The sink's own failure goes first, even if the writer would finish with a complete text.
    if (sink.failure) return std::unexpected(std::move(*sink.failure));
    return std::move(writer).finish();
}

// --- tree sink ---

namespace {

// Walks the tree with a list of its own instead of recursion, so a deep tree does not use up the
// call stack. The order of the visit does not matter, as the answer is only yes or no.
bool has_non_finite(const Value& root) {
    std::vector<const Value*> pending{&root};
    while (!pending.empty()) {
        const Value* v = pending.back();
        pending.pop_back();
        switch (v->kind()) {
            case Kind::F64:
                if (!std::isfinite(v->as_f64_exact())) return true;
                break;
            case Kind::Array:
                for (const Value& item : v->as_array()) pending.push_back(&item);
                break;
            case Kind::Object:
                for (const auto& member : v->as_object()) pending.push_back(&member.second);
                break;
            default: break;
        }
    }
    return false;
}

}  // namespace

// Every finished value passes through here: it becomes the root if no container is open, else a
// member under the pending key or the next item of the innermost container.
void TreeSink::put(Value v) {
    if (stack_.empty()) {
        root_ = std::move(v);
        return;
    }
    Frame& top = stack_.back();
    if (top.object) top.members.emplace_back(std::move(top.key), std::move(v));
    else top.items.push_back(std::move(v));
}

void TreeSink::begin_object() { stack_.push_back(Frame{true, {}, {}, {}}); }

void TreeSink::end_object() {
    Object obj = Object::from_members(std::move(stack_.back().members));
    // The frame must go before put, so that the container lands in its parent and not in itself.
    // For {"a": [1]}, end_array pops the list, and put files it under "a" in the object's frame.
    stack_.pop_back();
    put(Value(std::move(obj)));
}

void TreeSink::begin_array() { stack_.push_back(Frame{false, {}, {}, {}}); }

void TreeSink::end_array() {
    Array items = std::move(stack_.back().items);
    stack_.pop_back();
    put(Value(std::move(items)));
}

// The key waits in the object's frame until put takes it, also while a nested container is built
// above it; fail_non_finite reads it there. An object must be open.
void TreeSink::key(std::string_view name) { stack_.back().key.assign(name); }
void TreeSink::null() { put(Value()); }
void TreeSink::boolean(bool b) { put(Value(b)); }
void TreeSink::u64(std::uint64_t v) { put(Value(v)); }
void TreeSink::i64(std::int64_t v) { put(Value(v)); }

void TreeSink::f64(double v) {
    if (!std::isfinite(v)) {
        // Reported before put, while the frame still has this value's key and only the items
        // before it. The null then fills the place, so later items keep their positions.
        fail_non_finite(Value(v));
        put(Value());
        return;
    }
    put(Value(v));
}

void TreeSink::f32(float v) {
    if (!std::isfinite(v)) {
        fail_non_finite(Value(v));
        put(Value());
        return;
    }
    put(Value(v));
}

void TreeSink::string(std::string_view s) { put(Value(s)); }

void TreeSink::value(const Value& v) {
    // A ready tree does not pass through f64 or f32, so its numbers are checked here, before put
    // changes the frame that the key path is built from.
    if (has_non_finite(v)) fail_non_finite(v);
    put(v);
}

void TreeSink::fail(Error error) {
    if (!failure_) failure_ = std::move(error);
}

// The text writer owns the wording of this failure and of its key path: replay
// the open containers into one, so both writers report it alike.
void TreeSink::fail_non_finite(const Value& v) {
    if (failure_) return;
    Writer writer;
    for (const Frame& frame : stack_) {
        if (frame.object) {
            // Only the pending key is replayed; members already finished are not part of the path.
            writer.begin_object();
            writer.key(frame.key);
        } else {
            writer.begin_array();
            // Nulls stand for the finished items, as only their number counts. For a NaN after [1,
            // 2 under "a", the writer gets {"a": [null, null and then the NaN, at index 2.
            for (std::size_t i = 0; i < frame.items.size(); ++i) writer.null();
        }
    }
    writer.value(v);
    auto result = std::move(writer).finish();
    // The plain text is used only if the writer reports no error of its own.
    failure_ = result ? Error("cannot write a number that is not finite") : std::move(result.error());
}

std::expected<Value, Error> TreeSink::finish() && {
    // A failure outranks the tree, which may hold nulls where numbers were refused. Both are moved
    // out, so the sink is spent after this call.
    if (failure_) return std::unexpected(std::move(*failure_));
    return std::move(root_);
}

}  // namespace detail

}  // namespace base::json
