// The generic readers and writers of records and of enumerations with data,
// driven by their tables: compiled here once for every record.
#include "base/json/record.hpp"

#include <algorithm>
#include <string>
#include <unordered_map>

namespace base::json::detail {

namespace {

// Members are reached as raw addresses, the record's address plus an offset from its table, and
// handled through the function pointers of their field entries. Reading takes an object by key or
// an array by position, and tagged forms first settle which alternative is meant, construct it in
// place, and then mostly hand its content to the same record readers. A reader that fails stores
// its error in the context and returns false, and callers pass that straight up, so the output may
// be left partly filled. Writing goes through a sink. Leaving out defaults in compact form works
// only on sinks backed by a text writer.
void* member_at(void* record, std::size_t offset) { return static_cast<unsigned char*>(record) + offset; }

const void* member_at(const void* record, std::size_t offset) {
    return static_cast<const unsigned char*>(record) + offset;
}

// A missing key: the field's default, none for an optional member; false when
// the field is required.
bool fill_default(const RecordTable& table, std::size_t i, void* m) {
    // The order of the three sources matters: a default made by a function wins over the copy from
    // the default record, and an optional member is reset only when it has neither. On false the
    // member is left untouched.
    const FieldEntry& f = table.fields[i];
    if (f.assign_made != nullptr) {
        f.assign_made(f.field, m);
        return true;
    }
    if (f.defaulted) {
        f.ops->assign(m, member_at(table.defaults, table.offsets[i]));
        return true;
    }
    if (f.ops->reset != nullptr) {
        f.ops->reset(m);
        return true;
    }
    return false;
}

bool read_field(const FieldEntry& f, const Value& v, void* m, Ctx& cx) {
    if (!f.buffered) return f.ops->read(v, m, cx);
    // The scope must outlive the read call. Its destructor puts the previous buffered setting
    // back, so the next field is not read in buffered mode by accident.
    BufferedScope scope(cx);
    return f.ops->read(v, m, cx);
}

// Byte order of keys (the order of an object's members), without a call for
// the short keys records have.
int compare_keys(std::string_view a, std::string_view b) {
    // This must agree with the order that by_key was sorted in, since the side-by-side walk relies
    // on both. Bytes compare as unsigned, so 0xC3 sorts after 'z' even where char is signed, and a
    // prefix comes first: "id" before "idx".
    const std::size_t common = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < common; ++i) {
        if (a[i] != b[i]) return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[i]) ? -1 : 1;
    }
    return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

bool omitted(const RecordTable& table, std::size_t i, const void* m) {
    const FieldEntry& f = table.fields[i];
    switch (f.omit) {
        case Omit::Never: return false;
        // The checks follow the precedence of fill_default, so a field is left out only when its
        // value matches what a missing key would bring back. A field with no default that is not
        // optional is kept.
        case Omit::IfDefault:
            if (f.equals_made != nullptr) return f.equals_made(f.field, m);
            if (f.defaulted) return f.equal(m, member_at(table.defaults, table.offsets[i]));
            if (f.ops->has_value != nullptr) return !f.ops->has_value(m);
            return false;
        case Omit::If: return f.test(f.field, m);
        default: return f.ops->omitted(f.omit, m);
    }
}

// In a compact form, the text of what reading fills in for a field of
// `table` whose key is missing: its default written compact, or empty when
// the default comes from a function (such a field is always written).
// Written once per field and thread.
std::string_view default_text(const RecordTable& table, std::size_t i, std::uint32_t form_version) {
    thread_local std::unordered_map<const FieldEntry*, std::string> texts;
    const FieldEntry& f = table.fields[i];
    auto [at, fresh] = texts.try_emplace(&f);
    if (fresh && f.assign_made == nullptr) {
        Writer w(Style::Compact);
        w.set_form_version(form_version);
        // Records nested in the default leave out their own defaults too, as they do in the
        // compact output this text is compared with.
        w.set_omits_defaults(true);
        TextSink sink(w);
        f.ops->write(sink, member_at(table.defaults, table.offsets[i]));
        // If writing the default fails, the text stays empty, which the caller takes as nothing to
        // compare with, and the field is written.
        if (auto text = std::move(w).finish()) at->second = std::move(*text);
    }
    return at->second;
}

}  // namespace

// `order` must have room for one index per field. Keys "b", "a", "c" give 1, 0, 2.
void order_fields_by_key(std::span<const FieldEntry> fields, std::uint32_t* order) {
    for (std::size_t i = 0; i < fields.size(); ++i) order[i] = static_cast<std::uint32_t>(i);
    std::sort(order, order + fields.size(),
              [&](std::uint32_t a, std::uint32_t b) { return fields[a].key < fields[b].key; });
}

// `out` must already be a constructed record, because members are assigned and not created. Object
// members that match no field are passed over without an error.
bool read_record_object(const RecordTable& table, const Object& obj, void* out, Ctx& cx) {
    // Each field's value: the object's members and the fields, both in the
    // order of their keys, walked side by side (looked up one by one when the
    // object holds far more members than the record has fields).
    const std::size_t size = table.fields.size();
    constexpr std::size_t kOnStack = 64;
    const Value* found_on_stack[kOnStack];
    std::vector<const Value*> found_on_heap;
    const Value** found = found_on_stack;
    // Up to 64 fields need no allocation. A larger record takes its slots from the vector, which
    // has to live as long as `found` points into it.
    if (size > kOnStack) {
        found_on_heap.resize(size);
        found = found_on_heap.data();
    }
    // With 3 fields the limit is 4 * 3 + 8 = 20: an object of 20 members is walked, one of 21 is
    // searched key by key.
    if (obj.size() > 4 * size + 8) {
        for (std::size_t i = 0; i < size; ++i) found[i] = obj.find(table.fields[i].key);
    } else {
        const Object::Member* member = obj.begin();
        const Object::Member* const end = obj.end();
        for (std::size_t j = 0; j < size; ++j) {
            const std::uint32_t i = table.by_key[j];
            const std::string_view key = table.fields[i].key;
            // `member` only moves forward and stays on a match, as the next larger key steps past
            // it. For fields "a", "c" and members "a", "b", "c", the second round skips "a" and
            // "b" and stops at "c".
            int order = 1;
            while (member != end && (order = compare_keys(member->first, key)) < 0) ++member;
            found[i] = member != end && order == 0 ? &member->second : nullptr;
        }
    }
    // Only the first missing required field, in declaration order, is remembered, and the loop
    // goes on. A bad value in a later field is therefore reported in preference to the missing
    // key.
    const std::string_view* missing = nullptr;
    for (std::size_t i = 0; i < size; ++i) {
        const FieldEntry& f = table.fields[i];
        void* m = member_at(out, table.offsets[i]);
        if (const Value* v = found[i]) {
            if (!read_field(f, *v, m, cx)) return false;
        } else if (!fill_default(table, i, m) && missing == nullptr) {
            missing = &f.key;
        }
    }
    if (missing != nullptr) return fail_missing_field(cx, *missing);
    return true;
}

// `elements` excludes a leading tag while `length` counts it: a tag and three values for a
// two-field record give 3 elements and a length of 4.
bool read_record_elements(const RecordTable& table, std::span<const Value> elements, std::size_t length, void* out,
                          Ctx& cx) {
    const std::size_t size = table.fields.size();
    for (std::size_t i = 0; i < size; ++i) {
        void* m = member_at(out, table.offsets[i]);
        if (i < elements.size()) {
            if (!read_field(table.fields[i], elements[i], m, cx)) return false;
        } else if (!fill_default(table, i, m)) {
            // `i` is the first field that can't be filled, which may lie beyond the number of
            // elements: with one element, a defaulted second field and a required third, it is 2.
            return fail_record_length(cx, i, table.kind, table.name, size);
        }
    }
    // Surplus elements are looked at only after every field has been read, so an error within a
    // field comes first.
    if (elements.size() > size) {
        if (table.long_array_in_sequence && cx.options.buffered) return fail_in_sequence(cx, elements.size(), size);
        return fail_too_long(cx, length);
    }
    return true;
}

bool read_record(const RecordTable& table, const Value& v, void* out, Ctx& cx) {
    if (const Object* obj = v.if_object()) return read_record_object(table, *obj, out, cx);
    if (const Array* arr = v.if_array()) {
        return read_record_elements(table, std::span<const Value>(*arr), arr->size(), out, cx);
    }
    return fail_record_type(cx, v, table.kind, table.name);
}

// The caller opens and closes the object. That lets an internally tagged alternative put its tag
// in the same object ahead of these fields.
void write_record_fields(const RecordTable& table, Sink& s, const void* x) {
    const Writer* text = s.text();
    const bool compact = text != nullptr && text->omits_defaults();
    for (std::size_t i = 0; i < table.fields.size(); ++i) {
        const FieldEntry& f = table.fields[i];
        const void* m = member_at(x, table.offsets[i]);
        if (f.ops->three_state && !f.ops->has_value(m)) continue;  // not set has no JSON form
        if (f.omit != Omit::Never && omitted(table, i, m)) continue;
        // A defaulted optional must not be skipped here: when its key is missing it reads as the
        // default, not as none, so it goes through the comparison below.
        if (compact && !f.defaulted && !f.ops->three_state && f.ops->has_value != nullptr && !f.ops->has_value(m)) {
            continue;  // an optional member without a default reads none when missing
        }
        if (compact && f.defaulted) {
            // Written, and taken back when it reads as the default does.
            const std::string_view fallback = default_text(table, i, text->form_version());
            Writer& w = *s.text();
            // The mark is set before the key, so that taking the field back removes key and value
            // together, while value_at is set after it, so that only the value is compared. A
            // member 8080 whose default text is "8080" disappears whole.
            const Writer::Mark mark = w.hold();
            s.key(f.key);
            const std::size_t value_at = w.held_size();
            f.ops->write(s, m);
            w.release(mark, !fallback.empty() && w.held_since(value_at) == fallback);
            continue;
        }
        s.key(f.key);
        f.ops->write(s, m);
    }
}

void write_compact_from(std::uint32_t version, Sink& s, const void* x, void (*write)(Sink&, const void*)) {
    Writer* text = s.text();
    // A value tree, an older form version and a text already in compact form all write plainly.
    // The last case matters for nesting: an inner scope would switch omission off on its way out
    // while the outer value is still being written.
    if (text == nullptr || text->form_version() < version || text->omits_defaults()) {
        write(s, x);
        return;
    }
    // On a line of its own, so that a page of many items stays a short file.
    struct Compact {
        Writer& text;
        explicit Compact(Writer& w) : text(w) {
            text.set_omits_defaults(true);
            text.begin_one_line();
        }
        // Runs after the write below has finished, and also if it throws, so the writer goes back
        // to writing defaults for whatever follows.
        ~Compact() {
            text.set_omits_defaults(false);
            text.end_one_line();
        }
        Compact(const Compact&) = delete;
        Compact& operator=(const Compact&) = delete;
    } compact(*text);
    write(s, x);
}

void write_record(const RecordTable& table, Sink& s, const void* x) {
    s.begin_object();
    write_record_fields(table, s, x);
    s.end_object();
}

// --- enumerations with data ---

namespace {

// The fields sit beside the tag: in the same object, or in the same array after it as the first
// element.
bool read_internally_tagged(const TaggedTable& table, const Value& v, void* out, Ctx& cx) {
    const Value* tag = nullptr;
    const Array* arr = nullptr;
    const Object* obj = v.if_object();
    if (obj != nullptr) {
        tag = obj->find(table.tag);
        if (tag == nullptr) return fail_missing_field(cx, table.tag);
    } else if ((arr = v.if_array()) != nullptr) {
        if (arr->empty()) return fail_missing_field(cx, table.tag);
        tag = &arr->front();
    } else {
        return fail_tagged_type(cx, v, Tagging::Internal, table.name);
    }
    std::size_t index = 0;
    if (!read_tag(*tag, table.names, index, cx)) return false;
    const AltOps& alt = table.alts[index];
    // Emplacing destroys whatever alternative `out` held, so a later failure leaves the new one
    // there, possibly half read.
    void* a = alt.emplace(out);
    if (alt.unit) {
        // An array may hold nothing but the tag here, whereas further members of an object are
        // ignored.
        if (arr != nullptr && arr->size() > 1) return fail_too_long(cx, arr->size());
        return true;
    }
    BufferedScope scope(cx);
    if (obj != nullptr) return read_record_object(alt.table(), *obj, a, cx);
    // The tag is cut from the elements so that field 0 meets element 1, but the full array size is
    // passed on for the error about length.
    return read_record_elements(alt.table(), std::span<const Value>(*arr).subspan(1), arr->size(), a, cx);
}

bool read_adjacently_tagged(const TaggedTable& table, const Value& v, void* out, Ctx& cx) {
    const Value* tag = nullptr;
    const Value* content = nullptr;
    const Array* arr = nullptr;
    if (const Object* obj = v.if_object()) {
        tag = obj->find(table.tag);
        content = obj->find(table.content);
        if (tag == nullptr) return fail_missing_field(cx, table.tag);
    } else if ((arr = v.if_array()) != nullptr) {
        if (arr->empty()) return fail_tagged_length(cx, 0, table.name);
        tag = &(*arr)[0];
    } else {
        return fail_tagged_type(cx, v, Tagging::Adjacent, table.name);
    }
    std::size_t index = 0;
    // Only the object form lets the tag itself be written as a single-key object, and then the
    // value under that key must pass as a unit payload.
    if (arr == nullptr && table.tag_as_enumeration && tag->is_object()) {
        const Value* unit = nullptr;
        if (!read_external(*tag, table.names, index, unit, cx) || !read_unit_payload(unit, cx)) return false;
    } else if (!read_tag(*tag, table.names, index, cx)) {
        return false;
    }
    if (arr != nullptr) {
        // The array form needs its second element even for an alternative without data, where it
        // must be null. The tag has been read by now, so a bad tag is reported before a short
        // array.
        if (arr->size() < 2) return fail_tagged_length(cx, 1, table.name);
        content = &(*arr)[1];
    }
    const AltOps& alt = table.alts[index];
    void* a = alt.emplace(out);
    if (alt.unit) {
        if (content != nullptr && !content->is_null()) return fail_unit_variant(cx, *content, alt.unit_name);
    } else if (content == nullptr) {
        if (!alt.optional_like) return fail_missing_field(cx, table.content);  // else freshly made: none
    } else if (!alt.read(*content, a, cx)) {
        return false;
    }
    if (arr != nullptr && arr->size() > 2) return fail_too_long(cx, arr->size());
    return true;
}

bool read_externally_tagged(const TaggedTable& table, const Value& v, void* out, Ctx& cx) {
    std::size_t index = 0;
    const Value* payload = nullptr;
    if (!read_external(v, table.names, index, payload, cx)) return false;
    const AltOps& alt = table.alts[index];
    void* a = alt.emplace(out);
    // A bare name leaves `payload` null, which suits only an alternative without data. One with
    // data needs the single-key object and fails on the next line otherwise.
    if (alt.unit) return read_unit_payload(payload, cx);
    if (payload == nullptr) return fail_not_unit(cx, alt.expecting());
    return alt.read(*payload, a, cx);
}

}  // namespace

bool read_tagged(const TaggedTable& table, const Value& v, void* out, Ctx& cx) {
    switch (table.tagging) {
        case Tagging::Internal: return read_internally_tagged(table, v, out, cx);
        case Tagging::Adjacent: return read_adjacently_tagged(table, v, out, cx);
        case Tagging::External: break;
    }
    return read_externally_tagged(table, v, out, cx);
}

void write_tagged(const TaggedTable& table, Sink& s, const void* x) {
    const std::size_t index = table.index(x);
    // A valueless variant's index is std::variant_npos, which is larger than any table. This has
    // to come before alt.get, whose std::get would throw on such a variant.
    if (index >= table.alts.size()) {  // valueless
        s.null();
        return;
    }
    const AltOps& alt = table.alts[index];
    const void* a = alt.get(x);
    const std::string_view name = table.names[index];
    switch (table.tagging) {
        case Tagging::Internal:
            s.begin_object();
            s.key(table.tag);
            s.string(name);
            write_record_fields(alt.table(), s, a);
            s.end_object();
            return;
        case Tagging::Adjacent:
            s.begin_object();
            s.key(table.tag);
            s.string(name);
            // Without data the content key is left out, and the reader accepts its absence for
            // such an alternative.
            if (!alt.unit) {
                s.key(table.content);
                alt.write(s, a);
            }
            s.end_object();
            return;
        case Tagging::External: break;
    }
    // The two shapes mirror read_externally_tagged: an alternative named "A" becomes the string
    // "A" without data, and an object with the single key "A" with it.
    if (alt.unit) {
        s.string(name);
        return;
    }
    s.begin_object();
    s.key(name);
    alt.write(s, a);
    s.end_object();
}

}  // namespace base::json::detail
