// Resolution of paragraph formats and character runs for one style set, with
// each style's chain flattened once: the form the composer uses, which
// resolves every run of every story it sets.
//
// A cache answers exactly what the Styles operations of the same names answer
// for its style set (a name finds the first style of that name, chains are cut
// the same way), but looks names up in a hash index and applies one flattened
// record per style instead of walking the chain. A flattened character style
// is the merge of its chain's attributes; a flattened paragraph style is the
// defaults with its chain applied. Applying the merge equals applying the
// chain style by style, since a later set attribute replaces an earlier one
// whole either way.
//
// Keyed by the style set itself: a cache holds a handle to the very set it was
// built from, and a set that another handle shares is never changed in place
// (base::Shared::make_mut clones it first), so the set under a cache can
// never change and a changed style set is always a different record, which
// the cache does not serve (`serves`). (A `Styles&` taken from make_mut before
// the cache was made must not be written through afterwards, as with any
// snapshot.) The flattened records are made on first use and published with
// one atomic exchange each; once published they never change, so any number
// of threads (the UI thread, the render worker) may use one cache at once
// without a lock.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/shared.hpp"
#include "doc/attrs/char_attrs.hpp"
#include "doc/attrs/char_props.hpp"
#include "doc/story/story.hpp"
#include "doc/style/styles.hpp"

namespace velmora_doc::styles {

class ResolveCache {
public:
    explicit ResolveCache(base::Shared<Styles> styles);
    ~ResolveCache();
    ResolveCache(const ResolveCache&) = delete;
    ResolveCache& operator=(const ResolveCache&) = delete;

    [[nodiscard]] const Styles& styles() const { return *styles_; }
    // Whether this cache was built from that very style set.
    [[nodiscard]] bool serves(const base::Shared<Styles>& styles) const { return styles_.ptr_eq(styles); }

    // The first style of the name, or null.
    [[nodiscard]] const ParagraphStyle* para(std::string_view name) const;
    [[nodiscard]] const CharacterStyle* character(std::string_view name) const;

    // As Styles::char_style_attrs and resolve_para_style; the references live
    // as long as the cache.
    [[nodiscard]] const attrs::CharAttrs& char_style_attrs(std::string_view name) const;
    [[nodiscard]] const ParaResolution& resolve_para_style(std::string_view name) const;
    // As Styles::resolve_char and resolve_para.
    [[nodiscard]] attrs::CharProps resolve_char(const attrs::CharProps& base, const story::CharFormat& format) const;
    [[nodiscard]] ParaResolution resolve_para(const story::ParaFormat& format) const;

private:
    base::Shared<Styles> styles_;
    // The index of the first style of each name (views into `styles_`).
    std::unordered_map<std::string_view, std::size_t> para_index_;
    std::unordered_map<std::string_view, std::size_t> char_index_;
    // Flattened styles by index, null until first asked for.
    std::unique_ptr<std::atomic<const ParaResolution*>[]> para_flat_;
    std::unique_ptr<std::atomic<const attrs::CharAttrs*>[]> char_flat_;
};

// Where a session keeps the caches of the style sets its threads are working
// with: `get` hands out the cache of a style set, made when none of the few
// kept serves it. The UI thread and the render worker may hold snapshots with
// different style sets at once, so more than one is kept; the least recently
// asked for goes first. Safe to call from any thread.
class ResolveCacheSlot {
public:
    static constexpr std::size_t kKept = 4;

    [[nodiscard]] std::shared_ptr<const ResolveCache> get(const base::Shared<Styles>& styles);

private:
    std::mutex mutex_;
    std::vector<std::shared_ptr<const ResolveCache>> caches_;  // most recently asked for first
};

}  // namespace velmora_doc::styles
