// The generated index: topic tree, sort keys, page lists and layout.
#include "doc/text/index_builder.hpp"

#include <unicode/alphaindex.h>
#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/ucasemap.h>

#include <algorithm>
#include <memory>

#include "base/utf8.hpp"

namespace velmora_doc::index {

namespace {

// The deleter for the map that map_case opens: held in a unique_ptr, the map is closed on every
// return, including the early ones on failure.
struct CaseMapCloser {
    void operator()(UCaseMap* map) const { ucasemap_close(map); }
};

// The full, context-sensitive case mapping of a whole UTF-8 text (root locale).
std::string map_case(std::string_view s, bool upper) {
    // Past this point the text is not empty, so the mapping has at least one character to write.
    if (s.empty()) return {};
    UErrorCode status = U_ZERO_ERROR;
    const std::unique_ptr<UCaseMap, CaseMapCloser> map(ucasemap_open("", 0, &status));
    // Failure is not reported to the caller: the text comes back unmapped, here and on the later
    // failure paths, so a sort key then keeps the case it was typed in.
    if (U_FAILURE(status)) return std::string(s);
    const auto length = static_cast<int32_t>(s.size());
    // Case mapping can lengthen a text, so the first buffer has room to spare: a 2-byte letter
    // gets 2 + 1 + 8 = 11 bytes, enough even where its upper case takes three 2-byte characters.
    std::string out(s.size() + s.size() / 2 + 8, '\0');
    for (int attempt = 0; attempt < 2; ++attempt) {
        // ICU functions do nothing when handed a status that already holds a failure, so the
        // overflow of the first attempt must be cleared or the second would write nothing.
        status = U_ZERO_ERROR;
        const auto capacity = static_cast<int32_t>(out.size());
        const auto mapping = upper ? &ucasemap_utf8ToUpper : &ucasemap_utf8ToLower;
        const int32_t written = mapping(map.get(), out.data(), capacity, s.data(), length, &status);
        // On overflow ICU returns the length it needs, which sizes the buffer for the second
        // attempt. A result that fills the buffer exactly is a warning, not a failure, and resize
        // sets the length without needing a terminator.
        if (status == U_BUFFER_OVERFLOW_ERROR) {
            out.assign(static_cast<std::size_t>(written), '\0');
            continue;
        }
        if (U_FAILURE(status)) return std::string(s);
        out.resize(static_cast<std::size_t>(written));
        return out;
    }
    return std::string(s);
}

bool is_alphabetic(char32_t c) { return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC) != 0; }

// Wider than a test for letters and decimal digits: other numbers such as ½ count too, so sort_key
// leaves them at the front of a key.
bool is_alphanumeric(char32_t c) {
    if (is_alphabetic(c)) return true;
    const auto type = u_charType(static_cast<UChar32>(c));
    return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

// The section head a top-level key files under: an upper-case letter, or
// none for the symbols.
std::optional<std::string> letter_group(std::string_view key) {
    if (key.empty()) return std::nullopt;
    std::size_t at = 0;
    const char32_t c = base::utf8::decode(key, at);
    // Digits are not alphabetic, so a topic such as "2D drawing" files with the symbols although
    // sort_key keeps its digit.
    if (!is_alphabetic(c)) return std::nullopt;
    // Letters in these ranges head their section as they stand, without the upper-case mapping
    // below.
    const bool caseless = (c >= 0x10A0 && c <= 0x10FF) || (c >= 0x1C90 && c <= 0x1CBF) || (c >= 0x2D00 && c <= 0x2D2F);
    const std::string letter(key.substr(0, at));
    if (caseless) return letter;
    const std::string upper = map_case(letter, true);
    // The upper case of one letter may be several characters, and just the first becomes the head:
    // "ß" maps to "SS" and files under "S".
    std::size_t first = 0;
    base::utf8::decode(upper, first);
    return upper.substr(0, first);
}

// A language's collation and index letters. Collation keys hold no zero
// byte, so a key can stand before the U+0000 that ends it.
class Collation {
public:
    // Each failure leaves collator_ null. The caller must ask usable() before key_of, which
    // dereferences the collator without a check.
    explicit Collation(std::string_view language) {
        UErrorCode status = U_ZERO_ERROR;
        locale_ = icu::Locale::forLanguageTag(std::string(language), status);
        if (U_FAILURE(status) || locale_.isBogus()) return;
        collator_.reset(icu::Collator::createInstance(locale_, status));
        // A language without rules of its own gives a warning rather than a failure in ICU, so it
        // stays usable with the fallback order.
        if (U_FAILURE(status)) collator_.reset();
    }

    [[nodiscard]] bool usable() const { return collator_ != nullptr; }

    // The bytes of a collation key compare in the language's order, which lets a plain map of
    // strings sort the topics without calling the collator again.
    [[nodiscard]] std::string key_of(std::string_view text) const {
        const icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
        std::string key(64, '\0');
        for (int attempt = 0; attempt < 2; ++attempt) {
            // The call returns the full length needed, final zero included, even when the buffer
            // is too small. A key of 80 bytes overflows the first 64, and the second attempt has
            // exactly 80.
            const int32_t length = collator_->getSortKey(unicode, reinterpret_cast<std::uint8_t*>(key.data()),
                                                         static_cast<int32_t>(key.size()));
            if (length <= static_cast<int32_t>(key.size())) {
                // A returned length of 12 leaves 11 bytes. The final zero must go because build
                // adds its own separator, and sort_part looks for the first zero.
                key.resize(length > 0 ? static_cast<std::size_t>(length) - 1 : 0);  // without its final zero
                return key;
            }
            key.assign(static_cast<std::size_t>(length), '\0');
        }
        return {};
    }

    // The index letter a sort key files under in this language, when the
    // language's index has one for it.
    [[nodiscard]] std::optional<std::string> letter_of(std::string_view sort_key) {
        // The letters are built on first use and kept for later topics, so an index without
        // section heads never pays for them.
        if (!letters_) {
            UErrorCode status = U_ZERO_ERROR;
            letters_ = std::make_unique<icu::AlphabeticIndex>(locale_, status);
            if (U_FAILURE(status)) return std::nullopt;
        }
        UErrorCode status = U_ZERO_ERROR;
        const icu::UnicodeString unicode =
            icu::UnicodeString::fromUTF8(icu::StringPiece(sort_key.data(), static_cast<int32_t>(sort_key.size())));
        const int32_t bucket = letters_->getBucketIndex(unicode, status);
        if (U_FAILURE(status)) return std::nullopt;
        status = U_ZERO_ERROR;
        // The labels are reached through the index's own iterator, which an earlier call may have
        // left part-way, so it starts over for each lookup. Bucket 3, for example, is reached on
        // the fourth nextBucket, when i is 3.
        letters_->resetBucketIterator(status);
        for (int32_t i = 0; letters_->nextBucket(status) && U_SUCCESS(status); ++i) {
            if (i != bucket) continue;
            // The buckets before, between and after the language's letters have no letter of their
            // own. Returning none makes build keep the head that letter_group found.
            if (letters_->getBucketLabelType() != U_ALPHAINDEX_NORMAL) return std::nullopt;
            std::string label;
            letters_->getBucketLabel().toUTF8String(label);
            return label;
        }
        return std::nullopt;
    }

private:
    icu::Locale locale_;
    std::unique_ptr<icu::Collator> collator_;
    std::unique_ptr<icu::AlphabeticIndex> letters_;
};

// The sort key within a node key: after the collation key and its U+0000 when
// the index is collated.
std::string_view sort_part(std::string_view key, bool collated) {
    // With collation, "K", zero, "type", zero, "Type" gives "type", zero, "Type". The displayed
    // text stays attached in both cases, so a caller that needs the sort key alone must cut at the
    // next zero.
    if (!collated) return key;
    const std::size_t end = key.find('\0');
    return end == std::string_view::npos ? std::string_view() : key.substr(end + 1);
}

std::string join_texts(const std::vector<std::string>& parts, std::string_view separator) {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        // The separator goes before every part but the first, so one part has none and an empty
        // list gives an empty text.
        if (i > 0) out += separator;
        out += parts[i];
    }
    return out;
}

}  // namespace

std::string sort_key(std::string_view s) {
    std::string_view rest = base::utf8::trim_white_space(s);
    while (!rest.empty()) {
        // decode moves `at` past one whole character, so a multi-byte sign is removed in full.
        // Only the front is stripped: "«Été»" becomes "été»".
        std::size_t at = 0;
        const char32_t c = base::utf8::decode(rest, at);
        if (is_alphanumeric(c)) break;
        rest.remove_prefix(at);
    }
    std::string key = map_case(rest, false);
    // A topic of signs alone, such as "***", has nothing left after the loop. It falls back to its
    // own text, so different signs still get different keys.
    if (key.empty()) return map_case(s, false);
    return key;
}

// The path must not be empty, since the node pointer is set only inside the loop. A map does not
// move its nodes on insertion, so the returned reference survives later calls that add topics.
Node& descend(NodeMap& map, std::span<const std::pair<std::string, std::string>> path) {
    NodeMap* level = &map;
    Node* node = nullptr;
    for (const auto& [key, text] : path) {
        // An existing node is left as it is, with its pages, references and text; marks on the
        // same topic thus gather in one node.
        auto [it, fresh] = level->try_emplace(key);
        if (fresh) it->second.text = text;
        node = &it->second;
        level = &node->children;
    }
    return *node;
}

std::string entry_text(const IndexSpec& spec, const Node& node, const PageName& page_name) {
    using Span = std::pair<std::size_t, std::size_t>;
    // The node is const and its spans are in arrival order, so sorting works on a copy. Equal
    // spans must be neighbours for unique to drop them: (3,3), (1,2), (3,3) becomes (1,2), (3,3).
    std::vector<Span> pages = node.pages;
    std::sort(pages.begin(), pages.end());
    pages.erase(std::unique(pages.begin(), pages.end()), pages.end());

    // The ranges by first page, each with the largest last page up to it, to
    // find whether a single page lies inside any of them.
    std::vector<Span> ranges;
    for (const Span& p : pages) {
        if (p.first != p.second) ranges.push_back(p);
    }
    // With ranges (2,9) and (4,5) the reach is 9, 9. Page 7 lies inside the first, but the nearest
    // range before it ends at 5, so its own end would not show that.
    std::vector<std::size_t> reach(ranges.size());
    for (std::size_t i = 0; i < ranges.size(); ++i) {
        reach[i] = i == 0 ? ranges[i].second : std::max(reach[i - 1], ranges[i].second);
    }
    auto inside_a_range = [&](std::size_t page) {
        // This finds the first range that starts after the page; the entry of `reach` just before
        // it covers all ranges that start on or before the page.
        const auto it = std::upper_bound(ranges.begin(), ranges.end(), page,
                                         [](std::size_t p, const Span& r) { return p < r.first; });
        if (it == ranges.begin()) return false;
        return reach[static_cast<std::size_t>(it - ranges.begin()) - 1] >= page;
    };

    std::vector<std::string> page_texts;
    for (const Span& p : pages) {
        if (p.first == p.second) {
            // A single page within a range adds nothing for the reader and is left out. Ranges are
            // not joined: (2,9) and (4,5) are both listed.
            if (!inside_a_range(p.first)) page_texts.push_back(page_name(p.first));
        } else {
            page_texts.push_back(page_name(p.first) + spec.page_range + page_name(p.second));
        }
    }

    std::string out = node.text;
    if (!page_texts.empty()) {
        out += spec.following_topic;
        out += join_texts(page_texts, spec.between_pages);
    }
    if (!node.see.empty()) {
        // Without pages the reference comes straight after the topic and takes the topic's
        // separator; after a page list it takes the one for cross-references.
        out += page_texts.empty() ? spec.following_topic : spec.before_cross_ref;
        out += "See ";
        out += join_texts(node.see, spec.between_entries);
    }
    if (!node.see_also.empty()) {
        out += spec.before_cross_ref;
        out += "See also ";
        out += join_texts(node.see_also, spec.between_entries);
    }
    return out;
}

std::vector<std::string> run_in_subtopics(const IndexSpec& spec, const Node& node, const PageName& page_name) {
    std::vector<std::string> out;
    for (const auto& [key, child] : node.children) {
        out.push_back(entry_text(spec, child, page_name));
        // The descendants are appended flat, so their depth no longer shows in the result and the
        // caller can join them with one separator.
        for (std::string& text : run_in_subtopics(spec, child, page_name)) out.push_back(std::move(text));
    }
    return out;
}

void emit(const IndexSpec& spec, const Node& node, std::size_t level, const PageName& page_name,
          std::vector<IndexParagraph>& out) {
    // The whole tree below a top-level topic folds into this one paragraph, so the run-in layout
    // never recurses through emit.
    if (level == 1 && spec.run_in) {
        std::string text = entry_text(spec, node, page_name);
        const std::vector<std::string> subtopics = run_in_subtopics(spec, node, page_name);
        if (!subtopics.empty()) {
            text += ": ";
            text += join_texts(subtopics, spec.between_entries);
        }
        out.emplace_back("Index Level 1", std::move(text));
        return;
    }
    out.emplace_back(fmt::format("Index Level {}", level), entry_text(spec, node, page_name));
    // The style number stops at 4: children of a level 4 node would be level 4 paragraphs as well.
    const std::size_t next = std::min<std::size_t>(level + 1, 4);
    for (const auto& [key, child] : node.children) emit(spec, child, next, page_name, out);
}

std::vector<IndexParagraph> build(const IndexSpec& spec, std::span<const Resolved> marks, const PageName& page_name,
                                  std::string_view language) {
    std::optional<Collation> collation;
    if (!language.empty()) {
        collation.emplace(language);
        // An unusable language is treated like an empty one: the topics then sort by the bytes of
        // their sort keys.
        if (!collation->usable()) collation.reset();
    }
    NodeMap root;
    std::vector<std::pair<std::string, std::string>> path;
    for (const Resolved& mark : marks) {
        path.clear();
        for (const std::string& topic : mark.topics) {
            // Blank topics do not count towards the four levels: "Fonts", "", "Serif" makes a path
            // of two.
            if (path.size() == 4) break;
            const std::string_view text = base::utf8::trim_white_space(topic);
            if (text.empty()) continue;
            const std::size_t i = path.size();
            // An explicit sort text replaces the topic when there is one and it is not empty. Both
            // choices are strings owned by the mark, so the view stays valid.
            const std::string_view source = i < mark.sort.size() && !mark.sort[i].empty() ? mark.sort[i] : topic;
            std::string key;
            if (collation) {
                const std::string sorted = sort_key(source);
                key = collation->key_of(sorted);
                // Where two sort keys collate as equal, the sort key after the zero decides, so
                // the order does not depend on the order of the marks.
                key.push_back('\0');
                key += sorted;
            } else {
                key = sort_key(source);
            }
            // The text at the end keeps topics with one sort key apart: "Type" and "type" share
            // "type" but get two nodes. Zero is below every other byte, so "art" sorts before "art
            // deco".
            key.push_back('\0');
            key += text;
            path.emplace_back(std::move(key), std::string(text));
        }
        if (path.empty()) continue;
        // The node is made before the range is looked at, so a mark that suppresses its page still
        // puts its topic in the index.
        Node& entry = descend(root, path);
        if (std::holds_alternative<SuppressPageRange>(mark.range)) continue;
        // A "See" mark adds no page even when one was found for it, while "See also" below adds
        // both its target and its page.
        if (const auto* see = std::get_if<See>(&mark.range)) {
            entry.see.push_back(see->topic);
        } else if (const auto* see_also = std::get_if<SeeAlso>(&mark.range)) {
            entry.see_also.push_back(see_also->topic);
            if (mark.pages) entry.pages.push_back(*mark.pages);
        } else if (mark.pages) {
            entry.pages.push_back(*mark.pages);
        }
    }

    std::vector<IndexParagraph> out;
    if (!spec.title.empty()) out.emplace_back("Index Title", spec.title);
    // `previous` starts as none, which also stands for the symbols. Without this flag an index
    // that opens with symbols would get no "Symbols" head.
    bool first = true;
    std::optional<std::string> previous;  // none: the symbols
    for (const auto& [key, node] : root) {
        if (spec.section_headings) {
            const std::string_view sorted = sort_part(key, collation.has_value());
            std::optional<std::string> group = letter_group(sorted);
            // Letters file under the language's own index letter where it has one.
            if (group && collation) {
                // The view still holds the displayed text after a zero, so it is cut there:
                // "émile", zero, "Émile" is looked up as "émile".
                if (auto letter = collation->letter_of(sorted.substr(0, sorted.find('\0')))) group = std::move(letter);
            }
            if (first || group != previous) out.emplace_back("Index Section Head", group ? *group : "Symbols");
            // The group is moved away only after the comparison and the head have used it.
            previous = std::move(group);
            first = false;
        }
        emit(spec, node, 1, page_name, out);
    }
    return out;
}

}  // namespace velmora_doc::index
