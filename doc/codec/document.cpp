// The codecs of the document's records beside the root's (document_json.cpp):
// pages, spreads and their item lists, settings, layers, assets, colour groups,
// conditions, inks, XML settings, articles, hyperlinks and bookmarks, tables of
// contents, selections, spread references and the new-document presets.
#include "base/json/record.hpp"
#include "doc/codec/chunked_vec_json.hpp"
#include "doc/document/build.hpp"
#include "doc/document/edit.hpp"
#include "doc/document/links.hpp"
#include "doc/document/page.hpp"
#include "doc/document/records.hpp"
#include "doc/document/selection.hpp"
#include "doc/document/settings.hpp"
#include "doc/document/toc.hpp"

namespace velmora_doc::page {

std::expected<ItemList, base::json::Error> ItemList::read_list(const base::json::Value& v,
                                                             const base::json::ReadOptions& options) {
    auto list = Base::read_json(v, options);
    if (!list) return std::unexpected(std::move(list.error()));
    return ItemList(std::move(*list));
}

void ItemList::write_list(base::json::Writer& w, const ItemList& x) { Base::write_json(w, x); }

std::expected<base::json::Value, base::json::Error> ItemList::list_value(const ItemList& x) {
    return Base::json_value(x);
}

BASE_JSON_DEFINE_CODEC(Section);
BASE_JSON_DEFINE_CODEC(Page);
BASE_JSON_DEFINE_CODEC(Spread);

}  // namespace velmora_doc::page

namespace velmora_doc {

BASE_JSON_DEFINE_CODEC(DocSettings);
BASE_JSON_DEFINE_CODEC(Layer);
BASE_JSON_DEFINE_CODEC(Asset);
BASE_JSON_DEFINE_CODEC(ColorGroup);
BASE_JSON_DEFINE_CODEC(Condition);
BASE_JSON_DEFINE_CODEC(InkManager);
BASE_JSON_DEFINE_CODEC(XmlSettings);
BASE_JSON_DEFINE_CODEC(Article);
BASE_JSON_DEFINE_CODEC(Hyperlink);
BASE_JSON_DEFINE_CODEC(Bookmark);
BASE_JSON_DEFINE_CODEC(Toc);

}  // namespace velmora_doc

namespace velmora_doc::selection {
BASE_JSON_DEFINE_CODEC(Selection);
}  // namespace velmora_doc::selection

namespace velmora_doc::edit {
BASE_JSON_DEFINE_CODEC(SpreadRef);
}  // namespace velmora_doc::edit

namespace velmora_doc::build {
BASE_JSON_DEFINE_CODEC(Preset);
}  // namespace velmora_doc::build

// The spreads' item lists (page.hpp's extern template).
namespace velmora_doc::story {
namespace {
using ItemLists = ChunkedVec<base::Shared<item::Item>>;
}  // namespace
VELMORA_CHUNKED_VEC_JSON(ItemLists);
}  // namespace velmora_doc::story
