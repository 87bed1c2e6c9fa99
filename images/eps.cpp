/*
 * Finds an EPS file's bounding box and builds a raster to show in its place. eps_proxy drives the
 * work: it needs a box first, then tries the embedded preview, then a painting of the program's
 * rectangles, and turns to the placeholder when painting fails. For painting, eps_tokens cuts the
 * PostScript text into tokens and render_rectangles runs them on an operand stack, filling an
 * EpsCanvas. The tokens are views into the caller's bytes, which must outlive them. Malformed
 * input is answered with an empty result or false, which the caller takes as the cue for its next
 * choice.
 */
#include "images/eps.hpp"

#include <charconv>
#include <cmath>
#include <cstring>
#include <new>
#include <string_view>
#include <unordered_map>

#include "base/numeric.hpp"
#include "base/utf8.hpp"

namespace velmora_images::eps {

namespace {

constexpr std::uint8_t kDosMagic[4] = {0xC5, 0xD0, 0xD3, 0xC6};

bool has_dos_magic(Bytes bytes) { return bytes.size() >= 4 && std::memcmp(bytes.data(), kDosMagic, 4) == 0; }

// Reads four bytes as a little-endian number: 1E 00 00 00 is 30. It checks no bounds, so the
// caller must know that at + 4 bytes are there.
std::uint32_t eps_u32(Bytes b, std::size_t at) {
    return std::uint32_t{b[at]} | std::uint32_t{b[at + 1]} << 8 | std::uint32_t{b[at + 2]} << 16 |
           std::uint32_t{b[at + 3]} << 24;
}

// A section of a DOS EPS file given by its offset and length fields; empty
// when it does not fit.
Bytes dos_section(Bytes bytes, std::size_t offset_at) {
    // Two 4-byte fields are read from offset_at on, so both must lie inside the file.
    if (bytes.size() < offset_at + 8) return {};
    const std::uint64_t offset = eps_u32(bytes, offset_at);
    const std::uint64_t length = eps_u32(bytes, offset_at + 4);
    // The sum is taken in 64 bits, where two 32-bit values cannot wrap; in 32 bits a huge offset
    // could wrap round and pass.
    if (offset + length > bytes.size()) return {};
    return bytes.subspan(std::size_t(offset), std::size_t(length));
}

// The PostScript text: a DOS EPS file's PostScript section, else the file.
std::string_view postscript_text(Bytes bytes) {
    // The section's offset stands at byte 4 and its length at byte 8, hence the 12 bytes needed. A
    // section that does not fit gives empty text, in which no bounding box is found.
    const Bytes text = has_dos_magic(bytes) ? (bytes.size() < 12 ? Bytes{} : dos_section(bytes, 4)) : bytes;
    return {reinterpret_cast<const char*>(text.data()), text.size()};
}

// A decimal floating-point number: optional sign, then digits with an
// optional point (at least one digit) and an optional exponent, or the words
// for infinity and not-a-number.
std::optional<double> eps_number(std::string_view token) {
    // The sign is taken off here because from_chars accepts no leading plus. The scan below then
    // checks the whole token before converting, as from_chars alone would stop at the first odd
    // character and accept the start. So "-.5", "5." and "1e3" are numbers, while ".", "1e" and
    // "16#FF" are not.
    std::string_view body = token;
    bool negative = false;
    if (!body.empty() && (body[0] == '+' || body[0] == '-')) {
        negative = body[0] == '-';
        body.remove_prefix(1);
    }
    const auto word = [&](std::string_view w) {
        if (body.size() != w.size()) return false;
        for (std::size_t i = 0; i < w.size(); ++i) {
            if (std::tolower(static_cast<unsigned char>(body[i])) != w[i]) return false;
        }
        return true;
    };
    // Infinity and not-a-number count as numbers here; box_line and render_rectangles both refuse
    // them with isfinite.
    if (word("inf") || word("infinity")) return negative ? -HUGE_VAL : HUGE_VAL;
    if (word("nan")) return std::nan("");
    std::size_t i = 0;
    std::size_t digits = 0;
    while (i < body.size() && std::isdigit(static_cast<unsigned char>(body[i]))) ++i, ++digits;
    if (i < body.size() && body[i] == '.') {
        ++i;
        while (i < body.size() && std::isdigit(static_cast<unsigned char>(body[i]))) ++i, ++digits;
    }
    if (digits == 0) return std::nullopt;
    if (i < body.size() && (body[i] == 'e' || body[i] == 'E')) {
        ++i;
        if (i < body.size() && (body[i] == '+' || body[i] == '-')) ++i;
        std::size_t exponent = 0;
        while (i < body.size() && std::isdigit(static_cast<unsigned char>(body[i]))) ++i, ++exponent;
        if (exponent == 0) return std::nullopt;
    }
    if (i != body.size()) return std::nullopt;
    double value = 0.0;
    const auto [end, error] = std::from_chars(body.data(), body.data() + body.size(), value);
    // from_chars leaves `value` untouched when the result is out of range, so it has to be set
    // here.
    if (error == std::errc::result_out_of_range) {
        // Too large overflows to infinity, too small underflows to zero.
        const bool large = body.find_first_of("eE") == std::string_view::npos ||
                           body[body.find_first_of("eE") + 1] != '-';
        value = large ? HUGE_VAL : 0.0;
    } else if (error != std::errc() || end != body.data() + body.size()) {
        return std::nullopt;
    }
    return negative ? -value : value;
}

// Splits at Unicode white space, calling `piece` with each non-empty piece;
// stops early when it answers false.
template <class Piece>
bool eps_split(std::string_view text, Piece piece) {
    // `start` is where the current piece began and `at` the character being looked at. With two
    // spaces in a row they are equal, so no empty piece is passed on.
    std::size_t start = 0;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t next = at;
        // decode moves `next` past the whole character, so a white space of several bytes is
        // dropped in one go.
        const char32_t c = base::utf8::decode(text, next);
        if (base::utf8::is_white_space(c)) {
            if (at > start && !piece(text.substr(start, at - start))) return false;
            start = next;
        }
        at = next;
    }
    if (at > start) return piece(text.substr(start, at - start));
    return true;
}

// Calls `line` with each line (ended by line feeds, a carriage return before
// the feed dropped); stops early when it answers false.
template <class Line>
bool eps_lines(std::string_view text, Line line) {
    // The test is <= so that empty text still gives one empty line, as does the end of a text that
    // closes with a line feed.
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = text.find('\n', start);
        std::string_view one = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (end != std::string_view::npos && !one.empty() && one.back() == '\r') one.remove_suffix(1);
        if (!line(one)) return false;
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return true;
}

// Reads a box from a line that begins with `prefix` and holds exactly four numbers; tokens that
// are not numbers are passed over. "%%BoundingBox: 0 0 612 792" gives a box 612 by 792 points,
// while "%%BoundingBox: (atend)" has no numbers and gives none, so the search in bounding_box goes
// on to later lines.
std::optional<BoundingBox> box_line(std::string_view line, std::string_view prefix) {
    if (!line.starts_with(prefix)) return std::nullopt;
    std::vector<double> numbers;
    eps_split(line.substr(prefix.size()), [&](std::string_view token) {
        if (const auto n = eps_number(token)) numbers.push_back(*n);
        // A fifth number ends the split early; the count is then 5 and the line is refused.
        return numbers.size() <= 4;
    });
    if (numbers.size() != 4) return std::nullopt;
    const BoundingBox box{numbers[0], numbers[1], numbers[2], numbers[3]};
    for (const double v : numbers) {
        if (!std::isfinite(v)) return std::nullopt;
    }
    // Two finite corners can still lie an infinite distance apart: from -1e308 to 1e308 overflows.
    // Callers divide by and scale with these differences.
    if (!std::isfinite(box.urx - box.llx) || !std::isfinite(box.ury - box.lly)) return std::nullopt;
    if (!(box.llx < box.urx && box.lly < box.ury)) return std::nullopt;
    return box;
}

// Turns a colour component into a byte, clamping it to 0..1 first: 0.2 becomes 51, and 1.7 becomes
// 255.
std::uint8_t eps_channel(double v) {
    return base::saturating_round<std::uint8_t>(std::clamp(v, 0.0, 1.0) * 255.0);
}

// The picture being painted: RGBA rows from the top down, width × height × 4 bytes, with `scale`
// in pixels per point. render_rectangles writes through a raw pointer, so `pixels` must have its
// full size beforehand.
struct EpsCanvas {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    double scale = 0.0;
    std::vector<std::uint8_t> pixels;
};

// Paints the rectangle fills of a program of the small PostScript subset;
// false on anything outside it.
bool render_rectangles(const std::vector<std::string_view>& tokens, const BoundingBox& box, EpsCanvas& canvas,
                       std::uint64_t& fills) {
    std::vector<double> stack;
    std::array<std::uint8_t, 3> colour{0, 0, 0};
    std::unordered_map<std::string_view, std::string_view> definitions;
    std::uint64_t painted = 0;
    // Bounds the work of overlapping fills to 64 times the canvas area: an 800 × 400 canvas allows
    // 20,480,000 painted pixels.
    const std::uint64_t most_painted = 64 * std::uint64_t{canvas.width} * canvas.height;
    // Takes the top n operands in the order they were written, so out[0] is the deepest. With
    // fewer on the stack it changes nothing and answers false, and the caller gives up before
    // reading `v`.
    const auto pop = [&stack](std::size_t n, double* out) {
        if (stack.size() < n) return false;
        for (std::size_t i = 0; i < n; ++i) out[i] = stack[stack.size() - n + i];
        stack.resize(stack.size() - n);
        return true;
    };
    for (std::size_t i = 0; i < tokens.size();) {
        std::string_view token = tokens[i];
        // Numbers are tried before names. Refusing non-finite ones here keeps them out of the
        // colour and coordinate arithmetic below.
        if (const auto number = eps_number(token)) {
            if (!std::isfinite(*number)) return false;
            stack.push_back(*number);
            ++i;
            continue;
        }
        // Takes a definition whose body is a single token, with or without a following "bind". In
        // "/rf { rectfill } bind def" four tokens stand between the name and "def", so `i` moves
        // on by 6. A longer body is outside the subset and ends the painting.
        if (token.starts_with('/')) {
            std::size_t collected = 0;
            while (collected < 5 && i + 1 + collected < tokens.size() && tokens[i + 1 + collected] != "def") {
                ++collected;
            }
            if (collected != 3 && collected != 4) return false;
            if (tokens[i + 1] != "{" || tokens[i + 3] != "}") return false;
            definitions[token.substr(1)] = tokens[i + 2];
            i += 1 + collected + 1;
            continue;
        }
        if (!definitions.empty()) {
            // The name is replaced once; what it stands for is not looked up again, so definitions
            // that name each other cannot loop.
            if (const auto found = definitions.find(token); found != definitions.end()) token = found->second;
        }
        ++i;
        double v[4];
        if (token == "setgray") {
            if (!pop(1, v)) return false;
            colour = {eps_channel(v[0]), eps_channel(v[0]), eps_channel(v[0])};
        } else if (token == "setrgbcolor") {
            if (!pop(3, v)) return false;
            colour = {eps_channel(v[0]), eps_channel(v[1]), eps_channel(v[2])};
        } else if (token == "setcmykcolor") {
            if (!pop(4, v)) return false;
            const double k = 1.0 - std::clamp(v[3], 0.0, 1.0);
            for (std::size_t c = 0; c < 3; ++c) {
                // Each channel is the ink's complement times black's: 0 1 1 0.5 gives red 0.5 ×
                // 255 = 127.5, rounded to 128, and green and blue 0.
                colour[c] = base::saturating_round<std::uint8_t>(
                    std::clamp(std::round((1.0 - std::clamp(v[c], 0.0, 1.0)) * k * 255.0), 0.0, 255.0));
            }
        } else if (token == "rectfill") {
            if (!pop(4, v)) return false;
            if (++fills > kMostFills) return false;
            const double s = canvas.scale;
            // Moves the rectangle from points, with y going up, to canvas pixels, with y going
            // down from the box's top. With the box 0 0 100 50 at 8 pixels a point, "10 10 20 20
            // rectfill" spans x 80 to 240 and y 160 to 320.
            const double a = (v[0] - box.llx) * s;
            const double b = (v[0] + v[2] - box.llx) * s;
            const double c = (box.ury - (v[1] + v[3])) * s;
            const double d = (box.ury - v[1]) * s;
            // min and max put the edges in order, since a negative width or height swaps them. The
            // far edge is kept at or above the near one, so a rectangle off the canvas comes out
            // empty and the unsigned subtractions below cannot wrap.
            const double x0 = std::max(std::min(a, b), 0.0);
            const double x1 = std::max(std::min(std::max(a, b), double(canvas.width)), x0);
            const double y0 = std::max(std::min(c, d), 0.0);
            const double y1 = std::max(std::min(std::max(c, d), double(canvas.height)), y0);
            const auto px0 = base::saturating_round<std::uint32_t>(x0);
            const auto px1 = base::saturating_round<std::uint32_t>(x1);
            const auto py0 = base::saturating_round<std::uint32_t>(y0);
            const auto py1 = base::saturating_round<std::uint32_t>(y1);
            const std::uint64_t area = std::uint64_t{px1 - px0} * (py1 - py0);
            // The sum stops at the largest value instead of wrapping, which would slip under the
            // limit.
            painted = area > std::numeric_limits<std::uint64_t>::max() - painted
                          ? std::numeric_limits<std::uint64_t>::max()
                          : painted + area;
            if (painted > most_painted) return false;
            for (std::uint32_t y = py0; y < py1; ++y) {
                std::uint8_t* p = canvas.pixels.data() + (std::size_t{y} * canvas.width + px0) * 4;
                for (std::uint32_t x = px0; x < px1; ++x, p += 4) {
                    p[0] = colour[0];
                    p[1] = colour[1];
                    p[2] = colour[2];
                    p[3] = 255;
                }
            }
        } else if (token == "pop" || token == "end" || token == "bind" || token == "save" || token == "gsave" ||
                   token == "begin" || token == "newpath" || token == "restore" || token == "grestore" ||
                   token == "showpage") {
            // No effect.
        } else {
            return false;
        }
    }
    return true;
}

// The tokens of the program; none past kMostTokens.
std::optional<std::vector<std::string_view>> eps_tokens(std::string_view text) {
    // Cuts comments off at '%', splits at white space and then at braces, so "{rectfill}" gives
    // "{", "rectfill" and "}". Passing the limit makes the inner callback answer false, which ends
    // eps_split and eps_lines in turn.
    std::vector<std::string_view> tokens;
    const bool within = eps_lines(text, [&](std::string_view line) {
        line = line.substr(0, line.find('%'));
        return eps_split(line, [&](std::string_view piece) {
            // Each brace is a token of its own.
            std::size_t start = 0;
            for (std::size_t i = 0; i <= piece.size(); ++i) {
                if (i == piece.size() || piece[i] == '{' || piece[i] == '}') {
                    if (i > start) tokens.push_back(piece.substr(start, i - start));
                    if (i < piece.size()) tokens.push_back(piece.substr(i, 1));
                    start = i + 1;
                }
            }
            return tokens.size() <= kMostTokens;
        });
    });
    if (!within) return std::nullopt;
    return tokens;
}

// Draws a light grey picture with a darker frame and both diagonals. It has two pixels a point,
// held between 2 and 4000 a side: 100 points give 200 pixels. The Proxy still carries the size in
// points, so the cap does not change the size reported.
std::optional<Proxy> placeholder(double width, double height) {
    const auto side = [](double v) {
        const auto n = std::max<std::uint32_t>(base::saturating_round<std::uint32_t>(2.0 * v), 2);
        return n > 4000 ? 4000u : n;
    };
    const std::uint32_t pw = side(width);
    const std::uint32_t ph = side(height);
    std::vector<std::uint8_t> pixels;
    try {
        pixels.resize(std::size_t{pw} * ph * 4);
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
    for (std::size_t i = 0; i < pixels.size(); i += 4) {
        pixels[i] = pixels[i + 1] = pixels[i + 2] = 228;
        pixels[i + 3] = 255;
    }
    const auto mark = [&](std::uint32_t x, std::uint32_t y) {
        std::uint8_t* p = pixels.data() + (std::size_t{y} * pw + x) * 4;
        p[0] = p[1] = p[2] = 150;
        p[3] = 255;
    };
    // Stepping along the longer side leaves no gaps in the diagonals; the min calls keep the last
    // step inside the picture.
    const std::uint32_t n = std::max(pw, ph);
    for (std::uint32_t t = 0; t < n; ++t) {
        const double f = double(t) / double(n);
        const std::uint32_t x = std::min(static_cast<std::uint32_t>(f * pw), pw - 1);
        const std::uint32_t y = std::min(static_cast<std::uint32_t>(f * ph), ph - 1);
        mark(x, y);
        mark(x, ph - 1 - y);
    }
    for (std::uint32_t x = 0; x < pw; ++x) {
        mark(x, 0);
        mark(x, ph - 1);
    }
    for (std::uint32_t y = 0; y < ph; ++y) {
        mark(0, y);
        mark(pw - 1, y);
    }
    std::vector<std::uint8_t> png = encode_png(RgbaImage{pw, ph, std::move(pixels)});
    if (png.empty()) return std::nullopt;
    return Proxy{std::move(png), width, height, true};
}

}  // namespace

// The DOS signature is enough by itself. Plain PostScript must also have "EPSF" within its first
// 64 bytes, as in "%!PS-Adobe-3.0 EPSF-3.0"; without it the file is an ordinary PostScript
// document.
bool is_eps(Bytes bytes) {
    if (bytes.size() < 4) return false;
    if (has_dos_magic(bytes)) return true;
    if (bytes.size() < 10 || std::memcmp(bytes.data(), "%!PS-Adobe", 10) != 0) return false;
    const std::string_view head(reinterpret_cast<const char*>(bytes.data()), std::min<std::size_t>(bytes.size(), 64));
    return head.find("EPSF") != std::string_view::npos;
}

// Goes through the text once for each prefix, so a usable high-resolution line wins even when it
// stands after the plain one.
std::optional<BoundingBox> bounding_box(Bytes bytes) {
    const std::string_view text = postscript_text(bytes).substr(0, 65'536);
    for (const std::string_view prefix : {std::string_view("%%HiResBoundingBox:"), std::string_view("%%BoundingBox:")}) {
        std::optional<BoundingBox> found;
        eps_lines(text, [&](std::string_view line) {
            found = box_line(line, prefix);
            // Going on only while nothing is found keeps a later line from overwriting the box.
            return !found;
        });
        if (found) return found;
    }
    return std::nullopt;
}

// A preview or a finished painting is returned as it is; a painting that stops halfway is thrown
// away whole, so a partly drawn picture is not shown as the file's content.
std::optional<Proxy> eps_proxy(Bytes bytes) {
    const auto box = bounding_box(bytes);
    if (!box) return std::nullopt;
    const double width = box->urx - box->llx;
    const double height = box->ury - box->lly;

    // The preview's offset and length stand at bytes 20 and 24, and a zero in either means there
    // is none. The section counts only if pixel_size can read a size from it; otherwise painting
    // is tried.
    if (has_dos_magic(bytes) && bytes.size() >= 28 && eps_u32(bytes, 20) != 0 && eps_u32(bytes, 24) != 0) {
        const Bytes preview = dos_section(bytes, 20);
        if (!preview.empty() && pixel_size(preview)) {
            return Proxy{std::vector<std::uint8_t>(preview.begin(), preview.end()), width, height};
        }
    }

    const std::string_view text = postscript_text(bytes);
    if (!base::utf8::is_valid(text) || !(width > 0.0) || !(height > 0.0)) return placeholder(width, height);
    EpsCanvas canvas;
    // A box of 100 × 50 points could take 40 pixels a point but is held to 8, giving 800 × 400.
    // One of 612 × 792 gets 4000 / 792, about 5.05, giving 3091 × 4000. A very thin box still gets
    // one pixel across.
    canvas.scale = std::min(kLongestCanvasSide / std::max(width, height), kMostPixelsPerPoint);
    canvas.width = std::max<std::uint32_t>(base::saturating_round<std::uint32_t>(width * canvas.scale), 1);
    canvas.height = std::max<std::uint32_t>(base::saturating_round<std::uint32_t>(height * canvas.scale), 1);
    try {
        // Zero bytes are transparent, so what no rectangle covers stays clear.
        canvas.pixels.assign(std::size_t{canvas.width} * canvas.height * 4, 0);
    } catch (const std::bad_alloc&) {
        return placeholder(width, height);
    }
    const auto tokens = eps_tokens(text);
    if (!tokens || tokens->empty()) return placeholder(width, height);
    std::uint64_t fills = 0;
    // A program that runs through without a single fill would give an empty picture, so it gets
    // the placeholder too.
    if (!render_rectangles(*tokens, *box, canvas, fills) || fills == 0) return placeholder(width, height);
    std::vector<std::uint8_t> png = encode_png(RgbaImage{canvas.width, canvas.height, std::move(canvas.pixels)});
    if (png.empty()) return placeholder(width, height);
    return Proxy{std::move(png), width, height};
}

}  // namespace velmora_images::eps
