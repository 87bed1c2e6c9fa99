/*
 * Reads and writes a nested style's end condition through the plain variant under NestedUntil.
 * Reading first rewrites the object spelling of the kind into a string, then hands over to the
 * variant's reader; writing needs no such step.
 */
#include "doc/attrs/nested.hpp"

namespace velmora_doc::attrs {

namespace json = base::json;

std::expected<NestedUntil, json::Error> read_nested_until(const json::Value& v, const json::ReadOptions& options) {
    const json::Value* source = &v;
    json::Value rewritten;
    if (const json::Object* obj = v.if_object()) {
        const json::Value* kind = obj->find("kind");
        const json::Object* named = kind != nullptr ? kind->if_object() : nullptr;
        // Turns {"kind": {"words": null}} into {"kind": "words"}. The size test comes before
        // begin() is used, and other shapes go to the reader as they came.
        if (named != nullptr && named->size() == 1 && named->begin()->second.is_null()) {
            // The kind name given as {"name": null}: read it as the plain name.
            json::Object copy = *obj;
            copy.insert_or_assign("kind", json::Value(named->begin()->first));
            rewritten = json::Value(std::move(copy));
            // `rewritten` is declared outside this block because the read below still follows the
            // pointer.
            source = &rewritten;
        }
    }
    auto condition = json::read<nested_until::Condition>(*source, options);
    if (!condition) return std::unexpected(std::move(condition.error()));
    return NestedUntil(std::move(*condition));
}

void write_nested_until(json::Writer& w, const NestedUntil& x) {
    json::write(w, static_cast<const nested_until::Condition&>(x));
}

std::expected<json::Value, json::Error> nested_until_to_value(const NestedUntil& x) {
    return json::to_value(static_cast<const nested_until::Condition&>(x));
}

}  // namespace velmora_doc::attrs
