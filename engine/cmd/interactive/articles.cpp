// Articles: named reading orders of page items that exports follow.
#include <algorithm>
#include <fmt/format.h>

#include "engine/cmd/layout.hpp"
#include "engine/cmd/menus.hpp"
#include "engine/cmd/modules.hpp"
#include "engine/params.hpp"
#include "engine/session.hpp"

namespace velmora_engine::cmd::articles {
namespace {

// The handlers are defined further down, outside the unnamed namespace, and can be named here
// because an included header declares them. `list` changes nothing, so it alone sets neither
// `record` nor `undo`.
constexpr CommandSpec kArticlesSpecs[] = {
    {.name = "article.list",
     .label = "Articles",
     .params = "{} → [{name, items, export}]",
     .enabled = &cmd::has_doc,
     .run = &list},
    {.name = "article.new",
     .label = "New Article",
     .menu = menus::kMenuWindowArticles,
     .params = "{name?, ids? (default: the selection)} → {name}",
     .enabled = &cmd::has_doc,
     .run = &new_article,
     .record = true,
     .undo = true},
    {.name = "article.add",
     .label = "Add Selection to Article",
     .params = "{name, ids? (default: the selection)} — appended in order",
     .enabled = &cmd::has_doc,
     .run = &add,
     .record = true,
     .undo = true},
    {.name = "article.remove",
     .label = "Remove from Article",
     .params = "{name, ids}",
     .enabled = &cmd::has_doc,
     .run = &remove,
     .record = true,
     .undo = true},
    {.name = "article.options",
     .label = "Article Options",
     .params = "{name, to?: new name, export?: bool, order?: [ids] (reorder)}",
     .enabled = &cmd::has_doc,
     .run = &options,
     .record = true,
     .undo = true},
    {.name = "article.delete",
     .label = "Delete Article",
     .params = "{name}",
     .enabled = &cmd::has_doc,
     .run = &delete_,
     .record = true,
     .undo = true},
};


using base::json::Array;
using base::json::Object;
using base::json::Value;
using velmora_doc::Article;

// Null both when `params` is no object and when it lacks the key, so callers need a single test.
const Value* article_member(const Value& params, std::string_view key) {
    const auto* object = params.if_object();
    return object ? object->find(key) : nullptr;
}

// The name given, or the empty text (which names no article unless one bears it).
std::string article_name(const Value& params) { return std::string(str_param(params, "name").value_or("")); }

// The non-negative integers of the `ids` array, else the selected items.
std::vector<ItemId> article_ids(const Value& params, const Selection& selection) {
    const Value* ids = article_member(params, "ids");
    // An empty array counts as given and yields no ids; a missing `ids` or one of another type
    // falls back to the selection.
    if (ids && ids->is_array()) return collect_ids(ids->as_array());
    return selection.items;
}

// The first article of that name, or the command's "no article `{}`".
std::expected<Article*, EngineError> article_named(Document& doc, const std::string& name, std::string_view command) {
    // The list is opened for change because callers edit through the returned pointer, which holds
    // only while no article is added to or removed from the list.
    auto& list = doc.articles.make_mut();
    const auto found = std::ranges::find(list, name, &Article::name);
    if (found == list.end()) return std::unexpected(bad(command, fmt::format("no article `{}`", name)));
    return &*found;
}

// Keeps the order of `ids` and drops those the document has no item for: with items 3 and 5, the
// ids 5, 8, 3 become 5, 3.
std::vector<ItemId> existing_items(const Document& doc, const std::vector<ItemId>& ids) {
    std::vector<ItemId> out;
    for (const ItemId id : ids) {
        if (doc.item(id)) out.push_back(id);
    }
    return out;
}

}  // namespace

std::span<const CommandSpec> specs() { return kArticlesSpecs; }

// Only reads, so it goes without `session.edit`. The ids are given as stored, with no check that
// their items still exist.
Result list(Session& session, const Value&) {
    const DocState* state = session.active_doc();
    if (!state) return std::unexpected(EngineError::no_document());
    Array out;
    for (const Article& article : *state->doc->articles) {
        Array items;
        for (const ItemId id : article.items) items.push_back(Value(id));
        out.push_back(Value(Object{{"name", Value(article.name)},
                                   {"items", Value(std::move(items))},
                                   {"export", Value(article.export_)}}));
    }
    return Value(std::move(out));
}

// A given name must be free, while a missing one is replaced by the first free `Article {n}`. The
// ids are settled inside the edit, where the selection is at hand.
Result new_article(Session& session, const Value& params) {
    constexpr std::string_view kName = "article.new";
    const auto given = str_param(params, "name");
    return session.edit([&](Document& doc, Selection& sel) -> Result {
        const auto& present = *doc.articles;
        const auto borne = [&](const std::string& name) {
            return std::ranges::find(present, name, &Article::name) != present.end();
        };
        std::string name;
        if (given) {
            name = std::string(*given);
            if (borne(name)) return std::unexpected(bad(kName, fmt::format("an article named `{}` exists", name)));
        } else {
            // One candidate more than there are articles is enough, since they cannot bear all of
            // them. With `Article 1` and `Article 3` present, n could run to 3 but stops at 2.
            for (std::size_t n = 1; n <= present.size() + 1; ++n) {
                name = fmt::format("Article {}", n);
                if (!borne(name)) break;
            }
        }
        Article article{.name = name, .items = existing_items(doc, article_ids(params, sel)), .export_ = true};
        doc.articles.make_mut().push_back(std::move(article));
        return Value(Object{{"name", Value(name)}});
    });
}

Result add(Session& session, const Value& params) {
    const std::string name = article_name(params);
    return session.edit([&](Document& doc, Selection& sel) -> Result {
        const std::vector<ItemId> ids = existing_items(doc, article_ids(params, sel));
        auto article = article_named(doc, name, "article.add");
        if (!article) return std::unexpected(article.error());
        auto& members = (*article)->items;
        // The search also covers ids appended earlier in this loop, so repeats join once: members
        // 4, 7 with ids 7, 9, 9 become 4, 7, 9.
        for (const ItemId id : ids) {
            if (std::ranges::find(members, id) == members.end()) members.push_back(id);
        }
        return Value();
    });
}

Result remove(Session& session, const Value& params) {
    const std::string name = article_name(params);
    return session.edit([&](Document& doc, Selection& sel) -> Result {
        // These ids are not filtered by `existing_items`, so a member whose item is gone from the
        // document can still be taken out by its id.
        const std::vector<ItemId> ids = article_ids(params, sel);
        auto article = article_named(doc, name, "article.remove");
        if (!article) return std::unexpected(article.error());
        std::erase_if((*article)->items, [&](ItemId id) { return std::ranges::find(ids, id) != ids.end(); });
        return Value();
    });
}

// Each setting is held as an optional, so what the caller leaves out stays unchanged. The article
// is looked up by its present `name`, and `to` is applied last.
Result options(Session& session, const Value& params) {
    const std::string name = article_name(params);
    const auto to = str_param(params, "to");
    const auto export_on = bool_param(params, "export");
    std::optional<std::vector<ItemId>> order;
    if (const Value* given = article_member(params, "order"); given && given->is_array()) {
        order = collect_ids(given->as_array());
    }
    return session.edit([&](Document& doc, Selection&) -> Result {
        auto article = article_named(doc, name, "article.options");
        if (!article) return std::unexpected(article.error());
        Article& a = **article;
        if (export_on) a.export_ = *export_on;
        if (order) {
            // The listed members first, in the order given, then the rest as they stand.
            std::vector<ItemId> members;
            // Ids that are not members are ignored, so ordering cannot add items. Items 1, 2, 3, 4
            // with the order 3, 9, 1 give 3, 1 here, and the next loop appends 2, 4.
            for (const ItemId id : *order) {
                if (std::ranges::find(a.items, id) != a.items.end()) members.push_back(id);
            }
            for (const ItemId id : a.items) {
                if (std::ranges::find(*order, id) == order->end()) members.push_back(id);
            }
            // The new order is built apart and moved in at the end because both loops still read
            // `a.items`.
            a.items = std::move(members);
        }
        if (to) a.name = std::string(*to);
        return Value();
    });
}

// The trailing underscore is needed because `delete` is a C++ keyword.
Result delete_(Session& session, const Value& params) {
    const std::string name = article_name(params);
    return session.edit([&](Document& doc, Selection&) -> Result {
        auto& list = doc.articles.make_mut();
        // Erases every article of that name, where `article_named` finds just the first; a count
        // of zero means that none matched.
        if (std::erase_if(list, [&](const Article& a) { return a.name == name; }) == 0) {
            return std::unexpected(bad("article.delete", fmt::format("no article `{}`", name)));
        }
        return Value();
    });
}

}  // namespace velmora_engine::cmd::articles
