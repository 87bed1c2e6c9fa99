/*
 * Writes a story as text with angle-bracket tags and reads such text back into an imported story.
 * The writer goes through paragraph ranges and runs side by side, opens tags for what each visible
 * run sets and closes them again after its text, so no run depends on the tags of the one before.
 * The reader goes through decoded text once: tags change a current format, while characters gather
 * in a buffer that holds one format and moves to the draft when the format differs or the
 * paragraph ends. Style names are collected along the way and returned beside the story. A reader
 * serves one text only, since finishing moves its draft and name lists out.
 */
#include "textimport/src/tagged.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <iterator>
#include <limits>
#include <optional>
#include <vector>

#include <fmt/format.h>

#include "base/utf8.hpp"
#include "textimport/src/draft.hpp"
#include "textimport/src/story_export.hpp"

namespace velmora_textimport::tagged {

namespace {

using velmora_doc::story::CharFormat;
using velmora_doc::story::ParaFormat;
using velmora_doc::story::Story;

// --- writing ---

// A name as a tag value: without "<" and ">" (and ":" for style names), which
// would end the tag or open another inside it. An odd number of backslashes
// at the end would take the closing ">" into the name, so the last one goes.
std::string tag_value_of(std::string_view name, bool drop_colons) {
    std::string out;
    out.reserve(name.size());
    for (const char c : name) {
        if (c == '<' || c == '>' || (drop_colons && c == ':')) continue;
        out.push_back(c);
    }
    // The reader skips the character after a backslash when it looks for the closing ">", so only
    // an even count at the end leaves that ">" in force. A name ending in one backslash loses it,
    // one ending in two keeps both.
    std::size_t backslashes = 0;
    while (backslashes < out.size() && out[out.size() - 1 - backslashes] == '\\') ++backslashes;
    if (backslashes % 2 == 1) out.pop_back();
    return out;
}

// At least four hexadecimal digits: unit 0xE9 becomes "<0x00E9>".
void put_unit_escape(std::string& out, std::uint32_t unit) {
    fmt::format_to(std::back_inserter(out), "<0x{:04X}>", unit);
}

// Run text: printable ASCII as itself ("<", ">" and "\" after a backslash),
// tab as itself, everything else as escapes of its UTF-16 code units.
void put_tagged_text(std::string& out, std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x80) {
            if (byte == '<' || byte == '>' || byte == '\\') {
                out.push_back('\\');
                out.push_back(static_cast<char>(byte));
            } else if ((byte >= 0x20 && byte < 0x7F) || byte == '\t') {
                out.push_back(static_cast<char>(byte));
            } else {
                put_unit_escape(out, byte);
            }
            ++i;
            continue;
        }
        const char32_t c = base::utf8::decode(text, i);
        // Characters above U+FFFF need two escapes, a surrogate pair. U+1F600 gives v = 0xF600, so
        // the high unit is 0xD800 + 0x3D = 0xD83D and the low unit 0xDC00 + 0x200 = 0xDE00;
        // character_escape() joins them again.
        if (c > 0xFFFF) {
            const std::uint32_t v = static_cast<std::uint32_t>(c) - 0x10000;
            put_unit_escape(out, 0xD800 + (v >> 10));
            put_unit_escape(out, 0xDC00 + (v & 0x3FF));
        } else {
            put_unit_escape(out, static_cast<std::uint32_t>(c));
        }
    }
}

// --- reading ---

// "<ASCII-", "<UNICODE-" or "<ANSI-" at the start.
bool starts_with_header_tag(std::string_view text) {
    return text.starts_with("<ASCII-") || text.starts_with("<UNICODE-") || text.starts_with("<ANSI-");
}

// Takes the name without its "<", as tag() cuts it out. These tags are accepted anywhere in the
// text and have no effect, not even on the count of dropped tags.
bool is_header_tag_name(std::string_view name) {
    return name.starts_with("ASCII-") || name.starts_with("UNICODE-") || name.starts_with("ANSI-") ||
           name == "Version";
}

// The digits of a character escape as a number: an optional "+", then
// hexadecimal digits of an unsigned 32-bit value; none otherwise.
std::optional<std::uint32_t> escape_code(std::string_view digits) {
    if (digits.starts_with('+')) digits.remove_prefix(1);
    if (digits.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : digits) {
        unsigned d = 0;
        if (c >= '0' && c <= '9') d = static_cast<unsigned>(c - '0');
        else if (c >= 'a' && c <= 'f') d = static_cast<unsigned>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F') d = static_cast<unsigned>(c - 'A' + 10);
        else return std::nullopt;
        value = value * 16 + d;
        // Checked after each digit, so the 64-bit value cannot overflow however many digits
        // follow, and leading zeros do no harm.
        if (value > 0xFFFF'FFFFu) return std::nullopt;
    }
    return static_cast<std::uint32_t>(value);
}

// A point size: decimal notation with optional sign and exponent. Values
// that are not finite are refused (the document holds finite sizes only).
std::optional<double> size_value(std::string_view text) {
    // std::from_chars does not accept a leading "+", so it is removed first. Empty text fails the
    // parse and gives none, which is how the closing "<cSize:>" clears the size.
    if (text.starts_with('+')) text.remove_prefix(1);
    double value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

// Keeps the names in order of first appearance, each once. Callers filter out empty names.
void add_style_name(std::vector<std::string>& names, std::string_view name) {
    for (const std::string& known : names) {
        if (known == name) return;
    }
    names.emplace_back(name);
}

// The reading of one tagged text into a draft story.
class TaggedReader {
public:
    Imported read(std::string_view text) {
        text_ = text;
        for (std::size_t i = 0; i < text_.size();) {
            const char c = text_[i];
            if (c == '\n' || c == '\r') {
                // CR LF counts as one line end; a lone CR or a lone LF counts as one too.
                i += (c == '\r' && i + 1 < text_.size() && text_[i + 1] == '\n') ? 2 : 1;
                paragraph_break();
            } else if (c == '\\') {
                if (i + 1 < text_.size()) {
                    // The whole UTF-8 sequence after the backslash is taken literally, so an
                    // escaped "<" never reaches tag(). A backslash that ends the text stands for
                    // itself.
                    const std::size_t length = char_length(i + 1);
                    add(text_.substr(i + 1, length));
                    i += 1 + length;
                } else {
                    add("\\");
                    ++i;
                }
            } else if (c == '<') {
                i = tag(i);
            } else {
                const std::size_t length = char_length(i);
                add(text_.substr(i, length));
                i += length;
                // The rest of a stretch without line ends, escapes and tags goes in as it is.
                const std::size_t end = std::min(text_.find_first_of("\n\r\\<", i), text_.size());
                // The add() above has already settled pending_format_, and no tag can occur within
                // this stretch, so the bytes can join the buffer without another format check.
                if (end > i) {
                    high_surrogate_.reset();
                    pending_.append(text_.substr(i, end - i));
                    i = end;
                }
            }
        }
        return finish();
    }

private:
    // Bytes that form no valid sequence count as length 1, so that reading always moves forward.
    std::size_t char_length(std::size_t at) const {
        const std::size_t length = base::utf8::sequence_length(text_.substr(at));
        return length == 0 ? 1 : length;
    }

    // A character (its UTF-8 bytes) in the current format.
    void add(std::string_view c) {
        high_surrogate_.reset();
        // Formats are compared only when a character arrives, not at each tag. In
        // "<cSize:12>a<cSize:><cSize:12>b" the size is cleared and set again between the letters,
        // yet both stay in one stretch because the format at "b" equals that at "a".
        if (format_changed_) {
            if (!pending_.empty() && !(pending_format_ == current_)) flush();
            pending_format_ = current_;
            format_changed_ = false;
        }
        pending_.append(c);
        paragraph_has_text_ = true;
    }

    // Must run before anything else is appended to the draft, or the text would land out of order.
    void flush() {
        if (pending_.empty()) return;
        draft_.append(pending_, pending_format_);
        pending_.clear();
    }

    // The style name has to be applied before the line feed is appended, because end_paragraph()
    // works on the draft's last paragraph. The line feed takes the format at the draft's end, not
    // current_, which tags may already have changed for the text to come. Once a ParaStyle tag has
    // been seen, even an empty first paragraph counts.
    void paragraph_break() {
        // Line ends after the header and blank lines before anything else.
        if (!para_style_seen_ && paragraphs_ == 1 && !paragraph_has_text_) return;
        flush();
        end_paragraph();
        const CharFormat at_end = draft_.format_at_end();
        draft_.append("\n", at_end);
        ++paragraphs_;
        paragraph_has_text_ = false;
    }

    // The paragraph read so far takes its style name (when it has one) on the
    // story's last paragraph.
    void end_paragraph() {
        // para_name_ is not cleared at a break, so a paragraph without its own ParaStyle tag takes
        // the name of the one before. With an empty name the draft's style is left alone. The
        // comparison avoids asking for a mutable paragraph when nothing changes.
        if (!para_name_.empty() && draft_.paras.back()->style != para_name_) {
            draft_.paras.back().make_mut().style = para_name_;
        }
    }

    // The tag opening at `at`; answers where reading goes on.
    std::size_t tag(std::size_t at) {
        // Nested tags belong to the outer one and are not acted on. For
        // "<DefineParaStyle:Body=<cSize:12>>" the depth goes 1, 2, 1, 0, and the content splits at
        // its first colon into "DefineParaStyle" and "Body=<cSize:12>".
        std::size_t depth = 1;
        std::size_t i = at + 1;
        std::size_t end = text_.size();
        while (i < text_.size()) {
            const char c = text_[i];
            if (c == '\\') {
                i += 2;
                continue;
            }
            if (c == '<') {
                ++depth;
            } else if (c == '>' && --depth == 0) {
                end = i;
                break;
            }
            ++i;
        }
        // Without a matching ">" the content reaches to the end of the text, and reading stops
        // there.
        const std::size_t content_end = std::min(end, text_.size());
        const std::string_view content = text_.substr(at + 1, content_end - (at + 1));
        const std::size_t colon = content.find(':');
        const std::string_view name = content.substr(0, colon);
        const std::string_view value = colon == std::string_view::npos ? std::string_view() : content.substr(colon + 1);
        act(name, value);
        return end == text_.size() ? end : end + 1;
    }

    // A closing tag such as "<cFont:>" arrives as a name with an empty value, and so does a tag
    // without a colon. For the character attributes an empty value means back to the default.
    void act(std::string_view name, std::string_view value) {
        if (name == "ParaStyle") {
            const std::string_view style = base::utf8::trim_white_space(value);
            if (!style.empty()) add_style_name(para_names_, style);
            para_name_ = std::string(style);
            para_style_seen_ = true;
        } else if (name == "CharStyle") {
            const std::string_view style = base::utf8::trim_white_space(value);
            if (style.empty()) {
                // The writer leaves out the CharStyle tag for this same name, so text outside any
                // character style reads back with it.
                set_style("[None]");
            } else {
                set_style(style);
                add_style_name(char_names_, style);
            }
        } else if (name == "cFont") {
            change([&](CharFormat& f) {
                f.over.font_family = value.empty() ? std::nullopt : std::optional<std::string>(value);
            });
        } else if (name == "cTypeface") {
            change([&](CharFormat& f) {
                f.over.font_style = value.empty() ? std::nullopt : std::optional<std::string>(value);
            });
        } else if (name == "cSize") {
            change([&](CharFormat& f) { f.over.size = size_value(base::utf8::trim_white_space(value)); });
        } else if (name == "DefineParaStyle" || name == "DefineCharStyle") {
            // Only the name before "=" is kept, or the whole value when there is no "="; the
            // attributes of the definition are not read.
            const std::string_view style = base::utf8::trim_white_space(value.substr(0, value.find('=')));
            if (!style.empty()) add_style_name(name == "DefineParaStyle" ? para_names_ : char_names_, style);
        } else if (name.starts_with("0x")) {
            character_escape(name.substr(2));
        } else if (!is_header_tag_name(name)) {
            // Stops at the maximum, since going past it would overflow a signed integer.
            if (dropped_ < std::numeric_limits<std::int32_t>::max()) ++dropped_;
        }
    }

    void set_style(std::string_view style) {
        change([&](CharFormat& f) { f.style = std::string(style); });
    }

    template <class Op>
    void change(Op op) {
        op(current_);
        format_changed_ = true;
    }

    // Escapes carry UTF-16 units or whole code points. A high surrogate adds nothing yet and waits
    // for its partner: 0xD83D then 0xDE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600. A low
    // surrogate without a waiting high one, a value above 0x10FFFF and unreadable digits add no
    // character and are not counted as dropped tags.
    void character_escape(std::string_view digits) {
        const std::optional<std::uint32_t> code = escape_code(digits);
        if (!code) {
            high_surrogate_.reset();
            return;
        }
        const std::uint32_t v = *code;
        if (v >= 0xDC00 && v <= 0xDFFF && high_surrogate_) {
            add_code(0x10000 + ((*high_surrogate_ - 0xD800) << 10) + (v - 0xDC00));
        } else if (v >= 0xD800 && v <= 0xDBFF) {
            high_surrogate_ = v;
        } else if (v <= 0x10FFFF && (v < 0xD800 || v > 0xDFFF)) {
            add_code(v);
        } else {
            high_surrogate_.reset();
        }
    }

    void add_code(std::uint32_t code) {
        std::string bytes;
        base::utf8::append(bytes, static_cast<char32_t>(code));
        add(bytes);
    }

    // The last paragraph has no line end after it, so its text and style are settled here, before
    // the draft is moved away.
    Imported finish() {
        flush();
        end_paragraph();
        Imported out;
        if (dropped_ > 0) out.warnings.push_back(fmt::format(fmt::runtime(kDroppedTagsWarning), dropped_));
        out.story = std::move(draft_).finish();
        for (std::string& name : para_names_) out.para_styles.push_back(ImportedStyle{.name = std::move(name)});
        for (std::string& name : char_names_) out.char_styles.push_back(ImportedStyle{.name = std::move(name)});
        return out;
    }

    std::string_view text_;
    Draft draft_;
    std::string pending_;        // characters not yet in the draft, all in `pending_format_`
    CharFormat pending_format_;
    // The format the tags read so far ask for; it can be ahead of pending_format_ until the next
    // character arrives.
    CharFormat current_;
    bool format_changed_ = false;
    std::string para_name_;      // the style name read for the current paragraph
    // Counts from 1, so that paragraph_break() can tell the first paragraph.
    std::size_t paragraphs_ = 1;
    bool paragraph_has_text_ = false;
    bool para_style_seen_ = false;
    std::vector<std::string> para_names_;
    std::vector<std::string> char_names_;
    std::int32_t dropped_ = 0;
    // Set while a high surrogate escape waits for its low one; adding a character clears it.
    std::optional<std::uint32_t> high_surrogate_;
};

}  // namespace

std::string tagged_text(const velmora_doc::Document& doc, const Story& story) {
    const std::vector<velmora_doc::Condition>& conditions = *doc.conditions;
    std::string out = "<ASCII-WIN>\r\n<Version:7>\r\n";
    out.reserve(story.text.size() + story.text.size() / 8 + 64);
    const std::vector<Story::RunSpan> runs = story.runs();
    const std::vector<velmora_doc::story::ByteRange> ranges = story.para_ranges();
    const ParaFormat default_format;
    const std::string all = story.text.str();
    std::size_t first_run = 0;
    for (std::size_t i = 0; i < ranges.size(); ++i) {
        const auto [from, to] = ranges[i];
        if (i > 0) out += "\r\n";
        // A range without a paragraph format of its own is written with the default format.
        const ParaFormat& format = i < story.paras.size() ? *story.paras[i] : default_format;
        out += "<ParaStyle:";
        out += tag_value_of(format.style, true);
        out += '>';
        while (first_run < runs.size() && runs[first_run].start + runs[first_run].run->len <= from) ++first_run;
        // first_run only moves forward, past runs that end at or before this paragraph. A run may
        // span several paragraphs and is cut to each: with paragraphs 0–4 and 5–10, a run over
        // 0–10 is written as two pieces, each with its own tags.
        for (std::size_t k = first_run; k < runs.size() && runs[k].start < to; ++k) {
            const velmora_doc::story::CharRun& run = *runs[k].run;
            const std::size_t a = std::max<std::size_t>(runs[k].start, from);
            const std::size_t b = std::min<std::size_t>(runs[k].start + run.len, to);
            // An empty run, or an empty paragraph inside a run, gets no tags.
            if (a >= b) continue;
            const auto& over = run.format().over;
            if (over.conditions && export_::hidden_by_conditions(conditions, *over.conditions)) continue;
            if (over.change == velmora_doc::attrs::ChangeMark::Deleted) continue;
            // The views refer to string literals, so they stay valid until the closing tags are
            // written, in reverse order of opening.
            std::vector<std::string_view> opened;
            if (run.format().style != "[None]") {
                out += "<CharStyle:" + tag_value_of(run.format().style, true) + ">";
                opened.push_back("CharStyle");
            }
            if (over.font_family) {
                out += "<cFont:" + tag_value_of(*over.font_family, false) + ">";
                opened.push_back("cFont");
            }
            if (over.font_style) {
                out += "<cTypeface:" + tag_value_of(*over.font_style, false) + ">";
                opened.push_back("cTypeface");
            }
            if (over.size) {
                fmt::format_to(std::back_inserter(out), "<cSize:{:.6f}>", *over.size);
                opened.push_back("cSize");
            }
            put_tagged_text(out, std::string_view(all).substr(a, b - a));
            for (auto name = opened.rbegin(); name != opened.rend(); ++name) {
                fmt::format_to(std::back_inserter(out), "<{}:>", *name);
            }
        }
    }
    return out;
}

// A byte order mark selects UTF-16 and its byte order; anything else is read as UTF-8, whatever
// encoding the header tag names. An odd last byte of UTF-16 is ignored by the division.
std::string decode(std::span<const std::uint8_t> bytes) {
    if (bytes.size() >= 2 && ((bytes[0] == 0xFF && bytes[1] == 0xFE) || (bytes[0] == 0xFE && bytes[1] == 0xFF))) {
        const bool little = bytes[0] == 0xFF;
        const std::span<const std::uint8_t> units = bytes.subspan(2);
        return base::utf8::from_utf16(units.size() / 2, [&](std::size_t i) -> char32_t {
            const std::uint8_t a = units[2 * i];
            const std::uint8_t b = units[2 * i + 1];
            return little ? static_cast<char32_t>(a | (b << 8)) : static_cast<char32_t>((a << 8) | b);
        });
    }
    std::string text = base::utf8::lossy(
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
    // Several marks in a row are all skipped, then erased in one step.
    std::size_t start = 0;
    while (std::string_view(text).substr(start).starts_with(kByteOrderMark)) start += kByteOrderMark.size();
    text.erase(0, start);
    return text;
}

bool is_tagged(std::span<const std::uint8_t> bytes) {
    // A short prefix is enough, and a character cut at its end does no harm unless white space
    // fills the window. In UTF-16, 64 bytes hold the mark and 31 units, so the longest header
    // start, 9 characters, still fits after 22 white-space characters. Empty input is not tagged.
    const std::string text = decode(bytes.first(std::min<std::size_t>(bytes.size(), 64)));
    std::string_view rest = text;
    while (!rest.empty()) {
        std::size_t next = 0;
        if (!base::utf8::is_white_space(base::utf8::decode(rest, next))) break;
        rest.remove_prefix(next);
    }
    return starts_with_header_tag(rest);
}

Imported import(std::span<const std::uint8_t> bytes) {
    // The reader keeps a view into this string, so it has to live until read() returns.
    const std::string text = decode(bytes);
    return TaggedReader().read(text);
}

}  // namespace velmora_textimport::tagged
