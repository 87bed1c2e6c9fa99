/*
 * All three overloads go through one template, so a failed write also comes back as a string; no
 * JSON text starts with "!", so such a key never equals that of a written list.
 */
#include "doc/codec/record_text.hpp"

#include "base/json/record.hpp"
#include "doc/story/notes.hpp"
#include "doc/story/xref.hpp"
#include "doc/vars/vars.hpp"

namespace velmora_doc {

namespace {

template <class T>
std::string compact_list(const std::vector<T>& list) {
    auto text = base::json::write_compact(list);
    return text ? std::move(*text) : std::string("!") + text.error().text();
}

}  // namespace

std::string record_text(const std::vector<vars::TextVariable>& list) { return compact_list(list); }

std::string record_text(const std::vector<xref::XrefFormat>& list) { return compact_list(list); }

std::string record_text(const notes::FootnoteOptions& options) { return compact_list(std::vector{options}); }

}  // namespace velmora_doc
