/*
 * Turns document text, media types and font bytes into names for packaged files. Two helpers do
 * the text work: one maps characters to ASCII bytes, the other also collapses runs of hyphens;
 * slug uses the first alone, asset_path and font_file use the second. The functions keep no state
 * and can be called in any order. Input that can't be used falls back to a fixed answer such as
 * "basic", "png" or "image/png".
 */
#include "epub/names.hpp"

#include <fmt/format.h>

#include "base/utf8.hpp"

namespace velmora_epub {
namespace {

// Each character as one byte: lower-case ASCII letters and digits, else "-".
std::string epub_name_bytes(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    // decode moves at past a whole character, so "é" becomes one hyphen, not one for each of its
    // bytes.
    std::size_t at = 0;
    while (at < text.size()) {
        const char32_t c = base::utf8::decode(text, at);
        if (c >= U'A' && c <= U'Z') {
            out.push_back(static_cast<char>(c - U'A' + U'a'));
        } else if ((c >= U'a' && c <= U'z') || (c >= U'0' && c <= U'9')) {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('-');
        }
    }
    return out;
}

// The mapped name split at "-", empty pieces dropped, joined with "-".
std::string epub_joined_pieces(std::string_view text) {
    const std::string mapped = epub_name_bytes(text);
    std::string out;
    std::size_t start = 0;
    // "a--b" gives the pieces "a", "" and "b", so "a-b". A trailing hyphen leaves start at the
    // size, where the last piece is empty.
    while (start <= mapped.size()) {
        std::size_t end = mapped.find('-', start);
        if (end == std::string::npos) end = mapped.size();
        if (end > start) {
            if (!out.empty()) out.push_back('-');
            out.append(mapped, start, end - start);
        }
        start = end + 1;
    }
    return out;
}

}  // namespace

std::string slug(std::string_view text) {
    std::string s = epub_name_bytes(text);
    // Only the ends are trimmed; hyphens inside stay, so "A & b" becomes "a---b".
    const std::size_t first = s.find_first_not_of('-');
    if (first == std::string::npos) return "basic";
    const std::size_t last = s.find_last_not_of('-');
    s = s.substr(first, last - first + 1);
    if (s.front() >= '0' && s.front() <= '9') s.insert(0, "s-");
    return s;
}

std::string asset_path(std::string_view folder, const velmora_doc::Asset& asset, std::string_view mime) {
    std::string_view name = asset.name;
    if (const std::size_t cut = name.find_last_of("/\\"); cut != std::string_view::npos) name.remove_prefix(cut + 1);
    if (const std::size_t dot = name.rfind('.'); dot != std::string_view::npos) name = name.substr(0, dot);
    std::string stem = epub_joined_pieces(name);
    // The stem is pure ASCII by now, so the cut can't split a character.
    if (stem.size() > 40) stem.resize(40);
    const std::string_view extension = ext(mime);
    // A name such as ".png", or one without an ASCII letter or digit, leaves no stem. The id keeps
    // assets with equal stems apart.
    if (stem.empty()) return fmt::format("{}/{}.{}", folder, asset.id, extension);
    return fmt::format("{}/{}-{}.{}", folder, stem, asset.id, extension);
}

std::string_view ext(std::string_view mime) {
    static constexpr std::pair<std::string_view, std::string_view> kTable[] = {
        {"image/jpeg", "jpg"}, {"image/gif", "gif"},        {"image/webp", "webp"}, {"image/svg+xml", "svg"},
        {"video/mp4", "mp4"},  {"video/ogg", "ogv"},        {"video/webm", "webm"}, {"video/quicktime", "mov"},
        {"audio/mp4", "m4a"},  {"audio/mpeg", "mp3"},       {"audio/wav", "wav"},   {"audio/ogg", "ogg"},
        {"audio/aac", "aac"},
    };
    for (const auto& [type, extension] : kTable) {
        if (type == mime) return extension;
    }
    return "png";
}

std::string safe_mime(std::string_view mime) {
    // Without a ";" find answers npos and the whole text is taken.
    std::string_view t = mime.substr(0, mime.find(';'));
    t = base::utf8::trim_white_space(t);
    const auto ok = [&] {
        if (t.size() >= 128) return false;
        const std::size_t slash = t.find('/');
        // Both sides of the slash must hold something: "image/" and "/png" are refused.
        if (slash == std::string_view::npos || slash == 0 || slash + 1 >= t.size()) return false;
        if (t.find('/', slash + 1) != std::string_view::npos) return false;
        for (std::size_t i = 0; i < t.size(); ++i) {
            const char c = t[i];
            if (i == slash) continue;
            const bool fine = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                              c == '+' || c == '-' || c == '.' || c == '_';
            if (!fine) return false;
        }
        return true;
    };
    return ok() ? std::string(t) : std::string("image/png");
}

std::pair<std::string, std::string> font_file(std::size_t index, const EmbeddedFont& font) {
    std::string_view extension = "ttf";
    std::string_view type = "font/ttf";
    // The format is read from the first four bytes; shorter or other data is packaged as TrueType.
    if (font.data.size() >= 4) {
        const std::string_view head(reinterpret_cast<const char*>(font.data.data()), 4);
        if (head == "wOF2") {
            extension = "woff2";
            type = "font/woff2";
        } else if (head == "wOFF") {
            extension = "woff";
            type = "font/woff";
        } else if (head == "OTTO") {
            extension = "otf";
            type = "font/otf";
        }
    }
    // Two fonts may reduce to the same name; the index in front keeps their paths apart.
    const std::string name = epub_joined_pieces(font.family + "-" + font.style);
    return {fmt::format("fonts/{}-{}.{}", index, name, extension), std::string(type)};
}

}  // namespace velmora_epub
