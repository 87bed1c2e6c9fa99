// Packs the hyphenation data that the program carries, at build time:
//   - the US English word list, hyphenated with the US English patterns
//     (through the pattern hyphenator, with the pattern file's own minimums),
//     as a raw deflate stream of a front-coded "VMHYPH1" image, and laid out
//     as a list read from that image holds it in memory (its words, offsets,
//     masks and table by hash: compose/hyphen/word_index.hpp);
//   - the US English patterns in TeX notation, the ones of at most nine letters;
//   - the Norwegian, Portuguese and Spanish pattern files, re-encoded as UTF-8
//     and prepared for the pattern hyphenator's automaton.
// Writes one C++ source that defines the accessors of builtin_data.hpp.
//
// Usage: hyphen_data_gen WORDS EN_DIC NO_DIC PT_DIC ES_DIC OUT_CPP
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <unordered_map>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <hyphen.h>
#include <zlib.h>

#include "compose/hyphen/word_index.hpp"

namespace {

[[noreturn]] void fail(const std::string& message) {
    std::fprintf(stderr, "hyphen_data_gen: %s\n", message.c_str());
    std::exit(1);
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        fail("cannot read " + path);
    }
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

// Decodes well-formed UTF-8; false for anything else.
bool decode_utf8(std::string_view text, std::u32string& out) {
    out.clear();
    for (std::size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        std::size_t len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
        if (len == 0 || i + len > text.size()) {
            return false;
        }
        char32_t c = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
        for (std::size_t k = 1; k < len; ++k) {
            const auto cont = static_cast<unsigned char>(text[i + k]);
            if ((cont & 0xC0) != 0x80) {
                return false;
            }
            c = (c << 6) | (cont & 0x3F);
        }
        out.push_back(c);
        i += len;
    }
    return true;
}

std::vector<std::string_view> split_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        std::string_view line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) {
        s.remove_prefix(1);
    }
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) {
        s.remove_suffix(1);
    }
    return s;
}

// A pattern file with its first line (the character set) made "UTF-8".
std::string as_utf8_dic(const std::string& path) {
    const std::string raw = read_file(path);
    const std::size_t first_end = raw.find('\n');
    if (first_end == std::string::npos) {
        fail(path + ": no character set line");
    }
    const std::string charset(trim(std::string_view(raw).substr(0, first_end)));
    std::string body = raw.substr(first_end + 1);
    if (charset == "ISO8859-1" || charset == "ISO-8859-1") {
        std::string converted;
        converted.reserve(body.size() + body.size() / 8);
        for (const char ch : body) {
            append_utf8(converted, static_cast<unsigned char>(ch));
        }
        body.swap(converted);
    } else if (charset != "UTF-8") {
        fail(path + ": unsupported character set " + charset);
    }
    return "UTF-8\n" + body;
}

// A UTF-8 pattern file made ready for the pattern hyphenator. Its automaton
// applies, at each state, only the values stored for that state's own letters,
// so every prefix of a pattern that ends with other patterns must carry their
// values too: for each such prefix this emits the combination (largest value
// per gap) of all patterns that are suffixes of it. Standard Liang results
// follow; files that were already prepared come out the same.
std::string prepared_for_hyphenator(const std::string& utf8_dic) {
    struct Pattern {
        std::u32string letters;
        std::vector<int> values;  // letters.size() + 1
    };
    std::string header;
    std::vector<Pattern> patterns;
    std::unordered_map<std::u32string, std::vector<int>> by_letters;
    std::u32string chars;
    const std::vector<std::string_view> lines = split_lines(utf8_dic);
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::string_view line = trim(lines[i]);
        if (line.empty() || line.front() == '%') {
            continue;
        }
        if (line.find("HYPHENMIN") != std::string_view::npos || line.starts_with("NOHYPHEN") ||
            line.starts_with("NEXTLEVEL")) {
            if (line.starts_with("NEXTLEVEL")) {
                fail("two-level pattern files are not supported");
            }
            header.append(line);
            header.push_back('\n');
            continue;
        }
        if (line.find('/') != std::string_view::npos || !decode_utf8(line, chars)) {
            fail("unsupported pattern: " + std::string(line));
        }
        Pattern pattern;
        pattern.values.push_back(0);
        for (const char32_t c : chars) {
            if (c >= U'0' && c <= U'9') {
                pattern.values.back() = static_cast<int>(c - U'0');
            } else {
                pattern.letters.push_back(c);
                pattern.values.push_back(0);
            }
        }
        by_letters[pattern.letters] = pattern.values;
        patterns.push_back(std::move(pattern));
    }
    std::map<std::u32string, std::vector<int>> prepared;
    for (const Pattern& pattern : patterns) {
        for (std::size_t end = 1; end <= pattern.letters.size(); ++end) {
            std::vector<int> combined(end + 1, 0);
            bool found = false;
            for (std::size_t start = 0; start < end; ++start) {
                const auto sub = by_letters.find(pattern.letters.substr(start, end - start));
                if (sub == by_letters.end()) {
                    continue;
                }
                found = true;
                for (std::size_t t = 0; t < sub->second.size(); ++t) {
                    combined[start + t] = std::max(combined[start + t], sub->second[t]);
                }
            }
            if (!found) {
                continue;
            }
            auto [slot, inserted] = prepared.try_emplace(pattern.letters.substr(0, end), combined);
            if (!inserted) {
                for (std::size_t t = 0; t < combined.size(); ++t) {
                    slot->second[t] = std::max(slot->second[t], combined[t]);
                }
            }
        }
    }
    std::string out = "UTF-8\n" + header;
    for (const auto& [letters, values] : prepared) {
        for (std::size_t t = 0; t <= letters.size(); ++t) {
            if (values[t] != 0) {
                out.push_back(static_cast<char>('0' + values[t]));
            }
            if (t < letters.size()) {
                append_utf8(out, letters[t]);
            }
        }
        out.push_back('\n');
    }
    return out;
}

// The patterns of the US English file in TeX notation, at most nine letters each.
std::string en_pattern_text(const std::string& utf8_dic) {
    std::string out =
        "% US English hyphenation patterns (Liang), in TeX notation.\n"
        "% Taken at build time from the system's US English pattern file;\n"
        "% patterns of more than nine letters are left out.\n"
        "% Digits between letters give the values of the gaps.\n";
    std::size_t on_line = 0;
    std::u32string chars;
    const std::vector<std::string_view> lines = split_lines(utf8_dic);
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::string_view pattern = trim(lines[i]);
        if (pattern.empty() || pattern.front() == '%' || pattern.front() == '#' ||
            pattern.find("HYPHENMIN") != std::string_view::npos || pattern.find("NEXTLEVEL") != std::string_view::npos) {
            continue;
        }
        if (!decode_utf8(pattern, chars)) {
            fail("US English patterns: malformed UTF-8");
        }
        const auto letters =
            std::count_if(chars.begin(), chars.end(), [](char32_t c) { return c < U'0' || c > U'9'; });
        if (letters == 0 || letters > 9 || pattern.find('/') != std::string_view::npos) {
            continue;
        }
        out.append(pattern);
        out.push_back(++on_line == 10 ? '\n' : ' ');
        on_line %= 10;
    }
    if (on_line != 0) {
        out.back() = '\n';
    }
    return out;
}

// The word in lower case when it has only letters a–z, Latin-1 letters and apostrophes.
bool lower_word(std::string_view word, std::u32string& chars) {
    if (!decode_utf8(word, chars) || chars.empty() || chars.size() > 63) {
        return false;
    }
    for (char32_t& c : chars) {
        if ((c >= U'A' && c <= U'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7)) {
            c += 0x20;
        }
        const bool ok = (c >= U'a' && c <= U'z') || c == U'\'' || (c >= 0xDF && c <= 0xFF && c != 0xF7);
        if (!ok) {
            return false;
        }
    }
    return true;
}

struct Entry {
    std::string word;    // without hyphens
    std::string hyphenated;
};

std::vector<Entry> hyphenated_words(const std::string& words_text, std::string prepared_dic) {
    FILE* file = fmemopen(prepared_dic.data(), prepared_dic.size(), "r");
    HyphenDict* dict = file != nullptr ? hnj_hyphen_load_file(file) : nullptr;
    if (file != nullptr) {
        std::fclose(file);
    }
    if (dict == nullptr) {
        fail("cannot load the US English patterns");
    }
    std::vector<std::string> words;
    std::u32string chars;
    for (const std::string_view line : split_lines(words_text)) {
        if (!lower_word(trim(line), chars)) {
            continue;
        }
        std::string word;
        for (const char32_t c : chars) {
            append_utf8(word, c);
        }
        words.push_back(std::move(word));
    }
    std::sort(words.begin(), words.end());
    words.erase(std::unique(words.begin(), words.end()), words.end());

    std::vector<Entry> entries;
    entries.reserve(words.size());
    std::vector<char> hyphens;
    for (const std::string& word : words) {
        hyphens.assign(word.size() + 5, 0);
        char** rep = nullptr;
        int* pos = nullptr;
        int* cut = nullptr;
        const int lhmin = dict->lhmin > 0 ? dict->lhmin : 2;
        const int rhmin = dict->rhmin > 0 ? dict->rhmin : 2;
        hnj_hyphen_hyphenate3(dict, word.c_str(), static_cast<int>(word.size()), hyphens.data(), nullptr, &rep, &pos,
                              &cut, lhmin, rhmin, 2, 2);
        decode_utf8(word, chars);
        // With a UTF-8 pattern file the hyphenator answers one mark per character.
        std::vector<bool> after(chars.size() + 1, false);
        for (std::size_t k = 0; k + 1 < chars.size(); ++k) {
            after[k + 1] = (hyphens[k] & 1) != 0;
        }
        if (rep != nullptr) {
            for (std::size_t i = 0; i < word.size(); ++i) {
                std::free(rep[i]);
            }
            std::free(rep);
            std::free(pos);
            std::free(cut);
        }
        Entry entry{word, {}};
        for (std::size_t k = 0; k < chars.size(); ++k) {
            append_utf8(entry.hyphenated, chars[k]);
            const std::size_t gap = k + 1;
            if (gap < chars.size() && after[gap] && chars[k] != U'\'' && chars[gap] != U'\'') {
                entry.hyphenated.push_back('-');
            }
        }
        entries.push_back(std::move(entry));
    }
    hnj_hyphen_free(dict);
    return entries;
}

std::string front_coded_image(const std::vector<Entry>& entries) {
    std::string image = "VMHYPH1\n";
    std::string_view previous;
    for (const Entry& entry : entries) {
        const std::string_view text = entry.hyphenated;
        std::size_t shared = 0;
        const std::size_t most = std::min({previous.size(), text.size(), std::size_t{255}});
        while (shared < most && previous[shared] == text[shared]) {
            ++shared;
        }
        image.push_back(static_cast<char>(shared));
        image.append(text.substr(shared));
        image.push_back('\n');
        previous = text;
    }
    return image;
}

std::string deflate_raw(const std::string& data) {
    z_stream stream{};
    if (deflateInit2(&stream, 9, Z_DEFLATED, -MAX_WBITS, 9, Z_DEFAULT_STRATEGY) != Z_OK) {
        fail("deflateInit2 failed");
    }
    std::string out(deflateBound(&stream, static_cast<uLong>(data.size())), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    if (deflate(&stream, Z_FINISH) != Z_STREAM_END) {
        fail("deflate failed");
    }
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

// A string literal of any bytes, in lines of at most 120 source characters.
void write_literal(std::ostream& out, std::string_view name, std::string_view bytes) {
    out << "constexpr char " << name << "[] =\n";
    std::string line = "    \"";
    auto flush = [&](bool last) {
        line += last ? "\";\n" : "\"\n";
        out << line;
        line = "    \"";
    };
    for (const char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        if (b >= 0x20 && b < 0x7F && b != '"' && b != '\\' && b != '?') {
            line.push_back(static_cast<char>(b));
        } else {
            char escape[5];
            std::snprintf(escape, sizeof escape, "\\%03o", b);
            line += escape;
        }
        if (line.size() >= 116 || b == '\n') {
            flush(false);
        }
    }
    flush(true);
}

// An array of unsigned numbers, in lines of a few.
template <class T>
void write_numbers(std::ostream& out, std::string_view type, std::string_view name, const std::vector<T>& numbers) {
    out << "constexpr " << type << " " << name << "[] = {\n";
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        out << (i % 12 == 0 ? "    " : " ") << "0x" << std::hex << numbers[i] << std::dec << ",";
        if (i % 12 == 11 || i + 1 == numbers.size()) out << "\n";
    }
    out << "};\n";
}

// The list as a dictionary read from its image holds it: the words without
// hyphens, their start offsets (and the end), masks and table by hash.
struct LaidOut {
    std::string text;
    std::vector<std::uint32_t> starts{0};
    std::vector<std::uint64_t> masks;
    std::vector<std::uint32_t> index;
};

LaidOut laid_out(const std::vector<Entry>& entries) {
    LaidOut out;
    for (const Entry& entry : entries) {
        out.masks.push_back(velmora_compose::hyphen::dict::append_hyphenated(entry.hyphenated, out.text));
        out.starts.push_back(static_cast<std::uint32_t>(out.text.size()));
    }
    const auto word = [&](std::size_t i) {
        return std::string_view(out.text).substr(out.starts[i], out.starts[i + 1] - out.starts[i]);
    };
    for (std::size_t i = 1; i < out.masks.size(); ++i)
        if (!(word(i - 1) < word(i))) fail("the word list is not in strictly ascending order");
    out.index = velmora_compose::hyphen::dict::word_index(out.masks.size(), word);
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 7) {
        fail("usage: hyphen_data_gen WORDS EN_DIC NO_DIC PT_DIC ES_DIC OUT_CPP");
    }
    const std::string en_dic = as_utf8_dic(argv[2]);
    const std::vector<Entry> entries = hyphenated_words(read_file(argv[1]), prepared_for_hyphenator(en_dic));
    const std::string image = front_coded_image(entries);
    const std::string compressed = deflate_raw(image);
    const LaidOut words = laid_out(entries);

    std::ostringstream source;
    source << "// Generated by hyphen_data_gen at build time; do not edit.\n"
           << "// " << entries.size() << " words, image " << image.size() << " bytes, deflated "
           << compressed.size() << " bytes.\n"
           << "#include \"compose/hyphen/builtin_data.hpp\"\n\n"
           << "#pragma GCC diagnostic ignored \"-Woverlength-strings\"\n\n"
           << "namespace velmora_compose::hyphen::builtin {\n\nnamespace {\n\n";
    write_literal(source, "kEnUsDictionary", compressed);
    write_literal(source, "kEnUsWordText", words.text);
    write_numbers(source, "std::uint32_t", "kEnUsWordStarts", words.starts);
    write_numbers(source, "std::uint64_t", "kEnUsWordMasks", words.masks);
    write_numbers(source, "std::uint32_t", "kEnUsWordIndex", words.index);
    write_literal(source, "kEnUsPatterns", en_pattern_text(en_dic));
    write_literal(source, "kNorwegian", prepared_for_hyphenator(as_utf8_dic(argv[3])));
    write_literal(source, "kPortuguese", prepared_for_hyphenator(as_utf8_dic(argv[4])));
    write_literal(source, "kSpanish", prepared_for_hyphenator(as_utf8_dic(argv[5])));
    source << "\n}  // namespace\n\n"
           << "std::span<const std::uint8_t> en_us_dictionary() {\n"
           << "    return {reinterpret_cast<const std::uint8_t*>(kEnUsDictionary), sizeof(kEnUsDictionary) - 1};\n}\n"
           << "LaidOutWords en_us_words() {\n"
           << "    return {{kEnUsWordText, sizeof(kEnUsWordText) - 1}, kEnUsWordStarts, kEnUsWordMasks, kEnUsWordIndex};\n}\n"
           << "std::string_view en_us_patterns() { return {kEnUsPatterns, sizeof(kEnUsPatterns) - 1}; }\n"
           << "std::string_view norwegian_patterns() { return {kNorwegian, sizeof(kNorwegian) - 1}; }\n"
           << "std::string_view portuguese_patterns() { return {kPortuguese, sizeof(kPortuguese) - 1}; }\n"
           << "std::string_view spanish_patterns() { return {kSpanish, sizeof(kSpanish) - 1}; }\n\n"
           << "}  // namespace velmora_compose::hyphen::builtin\n";

    const std::string out_path = argv[6];
    const std::string temp_path = out_path + ".tmp";
    {
        std::ofstream out(temp_path, std::ios::binary | std::ios::trunc);
        out << source.str();
        if (!out.flush()) {
            fail("cannot write " + temp_path);
        }
    }
    if (std::rename(temp_path.c_str(), out_path.c_str()) != 0) {
        fail("cannot rename " + temp_path);
    }
    return 0;
}
