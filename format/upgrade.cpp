#include "format/upgrade.hpp"

#include <algorithm>
#include <charconv>
#include <string>
#include <unordered_set>
#include <vector>

#include "base/json/value.hpp"
#include "base/json/writer.hpp"

namespace velmora_format {
namespace {

using base::json::Kind;
using base::json::Value;

// The content of a text frame object whose options say "vertical": true.
bool upgrade_is_vertical_text_content(const Value* content) {
    if (content == nullptr) return false;
    const Value* type = content->find("type");
    if (type == nullptr || !type->is_string() || type->as_string() != "text") return false;
    const Value* options = content->find("options");
    if (options == nullptr) return false;
    const Value* vertical = options->find("vertical");
    return vertical != nullptr && vertical->is_bool() && vertical->as_bool();
}

// A JSON number written as plain digits (the tree keeps those, and only those,
// as unsigned integers).
std::optional<std::uint64_t> upgrade_plain_integer(const Value* value) {
    if (value == nullptr || value->kind() != Kind::U64) return std::nullopt;
    return value->as_u64();
}

// Applies the paragraph rule to one text: paragraphs whose style does not
// exist get the attribute in their own overrides unless they set it.
void upgrade_pin_paragraphs(velmora_doc::story::Story& story, const std::unordered_set<std::string>& style_names,
                            ParaAttrSelector attribute, bool value) {
    for (std::size_t i = 0; i < story.paras.size(); ++i) {
        const velmora_doc::story::ParaFormat& format = *story.paras[i];
        if (style_names.contains(format.style)) continue;
        if ((format.para.*attribute).has_value()) continue;
        story.paras.update(i, [&](base::Shared<velmora_doc::story::ParaFormat>& shared) {
            shared.make_mut().para.*attribute = value;
        });
    }
}

}  // namespace

void vertical_frames(const Value& value, std::set<std::uint64_t>& frames, std::size_t depth) {
    if (depth > kMaxVerticalFrameDepth) return;
    // Only arrays and objects hold frames: other values are passed over in place.
    const auto holds = [](const Value& v) { return v.is_array() || v.is_object(); };
    if (const auto* list = value.if_array()) {
        for (const Value& element : *list) {
            if (holds(element)) vertical_frames(element, frames, depth + 1);
        }
        return;
    }
    const auto* object = value.if_object();
    if (object == nullptr) return;
    // The members "id" and "content" are picked up on the way through.
    const Value* id = nullptr;
    const Value* content = nullptr;
    for (const auto& [key, member] : *object) {
        const std::string_view name = key.view();
        if (name == "id") id = &member;
        else if (name == "content") content = &member;
        if (holds(member)) vertical_frames(member, frames, depth + 1);
    }
    if (const auto plain = upgrade_plain_integer(id); plain && upgrade_is_vertical_text_content(content)) {
        frames.insert(*plain);
    }
}

namespace {

// vertical_frames over the whole document, the items of its long arrays in
// runs on threads.
void upgrade_vertical_frames(const Value& document, std::set<std::uint64_t>& frames, unsigned threads) {
    const auto* root = document.if_object();
    if (root == nullptr || threads == 0) {
        vertical_frames(document, frames, 0);
        return;
    }
    if (const auto id = upgrade_plain_integer(root->find("id"));
        id && upgrade_is_vertical_text_content(root->find("content"))) {
        frames.insert(*id);
    }
    for (const auto& [key, member] : *root) {
        const auto* list = member.if_array();
        if (list == nullptr || list->size() < base::json::detail::kFewestThreadedItems) {
            vertical_frames(member, frames, 1);
            continue;
        }
        std::vector<std::set<std::uint64_t>> found(base::json::detail::sequence_runs(list->size(), threads));
        base::json::detail::read_in_runs(list->size(), threads,
                                         [&](std::size_t run, std::size_t first, std::size_t last) {
                                             for (std::size_t i = first; i < last; ++i) {
                                                 vertical_frames((*list)[i], found[run], 2);
                                             }
                                         });
        for (std::set<std::uint64_t>& some : found) frames.merge(some);
    }
}

// Calls `mark` with the key and the object of each story of the tree that
// says nothing of its direction and whose first frame is one of `frames`.
template <class Mark>
void upgrade_vertical_stories(Value& document, const std::set<std::uint64_t>& frames, Mark mark) {
    if (frames.empty()) return;
    auto* root = document.if_object();
    if (root == nullptr) return;
    Value* stories = root->find("stories");
    if (stories == nullptr || !stories->is_object()) return;
    for (auto& [key, story] : stories->as_object()) {
        auto* fields = story.if_object();
        if (fields == nullptr || fields->contains("vertical")) continue;
        const Value* list = fields->find("frames");
        if (list == nullptr || !list->is_array() || list->as_array().empty()) continue;
        const auto first = upgrade_plain_integer(&list->as_array().front());
        if (first && frames.contains(*first)) mark(key.view(), *fields);
    }
}

}  // namespace

void upgrade_json(Value& document, unsigned threads) {
    std::set<std::uint64_t> frames;
    upgrade_vertical_frames(document, frames, threads);
    upgrade_vertical_stories(document, frames, [](std::string_view, base::json::Object& fields) {
        fields.insert_or_assign("vertical", true);
    });
}

VerticalFrameSearch::VerticalFrameSearch(const Value& document) {
    if (const auto* root = document.if_object()) {
        for (const auto& [key, member] : *root) {
            if (const auto* list = member.if_array()) lists_.push_back(list);
        }
    }
    search_item_ = [this](const base::json::Array& list, const Value& item) {
        // The items of deeper lists are kept, for `finish` to search.
        if (std::ranges::find(lists_, &list) == lists_.end()) return false;
        std::set<std::uint64_t> found;
        vertical_frames(item, found, 2);
        if (!found.empty()) {
            const std::lock_guard lock(mutex_);
            frames_.merge(found);
        }
        return true;
    };
}

void VerticalFrameSearch::finish(Value& document, velmora_doc::Document& doc, unsigned threads) {
    // What was let go of was searched first, and is null in its place now.
    upgrade_vertical_frames(document, frames_, threads);
    upgrade_vertical_stories(document, frames_, [&](std::string_view key, const base::json::Object&) {
        // The document was read, so each story's key is its id in plain digits.
        std::uint64_t id = 0;
        const auto [end, error] = std::from_chars(key.data(), key.data() + key.size(), id);
        if (error != std::errc() || end != key.data() + key.size()) return;
        if (auto* story = doc.stories.find_mut(id)) story->make_mut().vertical = true;
    });
}

void pin_para_default(velmora_doc::Document& doc, ParaAttrSelector attribute, bool value) {
    // The roots of the chains that leave the attribute unset.
    std::set<std::string> roots;
    for (const auto& style : doc.styles->paragraph) {
        const auto chain = doc.styles->para_chain(style.name);
        if (chain.empty()) continue;
        bool set = false;
        for (const auto* link : chain) set = set || (link->para.*attribute).has_value();
        if (!set) roots.insert(chain.front()->name);
    }
    if (!roots.empty()) {
        for (auto& style : doc.styles_mut().paragraph) {
            if (roots.contains(style.name)) style.para.*attribute = value;
        }
    }

    std::unordered_set<std::string> style_names;
    for (const auto& style : doc.styles->paragraph) style_names.insert(style.name);
    const auto rule = [&](velmora_doc::story::Story& text) {
        upgrade_pin_paragraphs(text, style_names, attribute, value);
    };
    for (const std::uint64_t id : doc.stories.keys()) {
        velmora_doc::story::Story& story = doc.stories.find_mut(id)->make_mut();
        story.for_each_text_mut(rule);
        for (std::size_t i = 0; i < story.endnotes.size(); ++i) {
            story.endnotes.mut(i).make_mut().text.for_each_text_mut(rule);
        }
    }
}

void upgrade(velmora_doc::Document& doc, std::uint32_t version) {
    if (version >= 2) return;
    pin_para_default(doc, &velmora_doc::attrs::ParaAttrs::keep_all_lines, true);
    pin_para_default(doc, &velmora_doc::attrs::ParaAttrs::drop_cap_align_left, false);
}

}  // namespace velmora_format
