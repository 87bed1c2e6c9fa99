#include "geom/qr.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <qrcodegen/qrcodegen.h>

namespace velmora_geom::qr {

namespace {

// No QR Code holds more than 7,089 characters (numeric mode, level L); a longer
// text is refused before the encoder builds its bit buffers.
constexpr std::size_t kMaxQrTextLength = 7089;

// A symbol as one byte per module (1 = dark), rows from the top.
struct QrSymbol {
    int size = 0;
    std::vector<std::uint8_t> dark;
    [[nodiscard]] bool at(int x, int y) const { return dark[static_cast<std::size_t>(y) * size + x] != 0; }
};

bool qr_mask_bit(int mask, int x, int y) {
    switch (mask) {
        case 0: return (x + y) % 2 == 0;
        case 1: return y % 2 == 0;
        case 2: return x % 3 == 0;
        case 3: return (x + y) % 3 == 0;
        case 4: return (x / 3 + y / 2) % 2 == 0;
        case 5: return x * y % 2 + x * y % 3 == 0;
        case 6: return (x * y % 2 + x * y % 3) % 2 == 0;
        default: return ((x + y) % 2 + x * y % 3) % 2 == 0;
    }
}

// Marks the modules no mask touches: finder patterns with their separators and
// the format areas, timing patterns, alignment patterns and version blocks.
std::vector<std::uint8_t> qr_function_modules(int size) {
    const int version = (size - 17) / 4;
    std::vector<std::uint8_t> fn(static_cast<std::size_t>(size) * size, 0);
    auto mark = [&](int x0, int y0, int w, int h) {
        for (int y = std::max(0, y0); y < std::min(size, y0 + h); ++y)
            for (int x = std::max(0, x0); x < std::min(size, x0 + w); ++x) fn[static_cast<std::size_t>(y) * size + x] = 1;
    };
    mark(0, 6, size, 1);  // timing row
    mark(6, 0, 1, size);  // timing column
    mark(0, 0, 9, 9);     // top-left finder, separator and format area
    mark(size - 8, 0, 8, 9);
    mark(0, size - 8, 9, 8);
    if (version >= 2) {
        const int count = version / 7 + 2;
        const int step = version == 32 ? 26 : (version * 4 + count * 2 + 1) / (count * 2 - 2) * 2;
        std::array<int, 7> at{};
        at[0] = 6;
        for (int i = count - 1, pos = size - 7; i >= 1; --i, pos -= step) at[i] = pos;
        for (int i = 0; i < count; ++i)
            for (int j = 0; j < count; ++j) {
                const bool corner = (i == 0 && j == 0) || (i == 0 && j == count - 1) || (i == count - 1 && j == 0);
                if (!corner) mark(at[i] - 2, at[j] - 2, 5, 5);
            }
    }
    if (version >= 7) {
        mark(size - 11, 0, 3, 6);
        mark(0, size - 11, 6, 3);
    }
    return fn;
}

// Draws the format information of level M with `mask` (both copies).
void qr_draw_format(QrSymbol& s, int mask) {
    const int data = (0 << 3) | mask;  // level M has the format bits 00
    int rem = data;
    for (int i = 0; i < 10; ++i) rem = (rem << 1) ^ ((rem >> 9) * 0x537);
    const int bits = ((data << 10) | rem) ^ 0x5412;
    auto set = [&](int x, int y, bool dark) { s.dark[static_cast<std::size_t>(y) * s.size + x] = dark ? 1 : 0; };
    auto bit = [&](int i) { return ((bits >> i) & 1) != 0; };
    for (int i = 0; i <= 5; ++i) set(8, i, bit(i));
    set(8, 7, bit(6));
    set(8, 8, bit(7));
    set(7, 8, bit(8));
    for (int i = 9; i < 15; ++i) set(14 - i, 8, bit(i));
    for (int i = 0; i < 8; ++i) set(s.size - 1 - i, 8, bit(i));
    for (int i = 8; i < 15; ++i) set(8, s.size - 15 + i, bit(i));
    set(8, s.size - 8, true);
}

// The penalty of a finished symbol: long runs, 2×2 blocks, finder-like
// patterns (with the light border counted) and the dark/light balance.
class QrPenaltyRuns {
public:
    explicit QrPenaltyRuns(int size) : size_(size) {}
    void add(int run) {
        if (history_[0] == 0) run += size_;  // the light border before the first run
        for (int i = 6; i > 0; --i) history_[i] = history_[i - 1];
        history_[0] = run;
    }
    [[nodiscard]] int patterns() const {
        const int n = history_[1];
        const bool core = n > 0 && history_[2] == n && history_[3] == n * 3 && history_[4] == n && history_[5] == n;
        return (core && history_[0] >= n * 4 && history_[6] >= n ? 1 : 0) +
               (core && history_[6] >= n * 4 && history_[0] >= n ? 1 : 0);
    }
    int finish(bool dark, int run) {
        if (dark) {
            add(run);
            run = 0;
        }
        add(run + size_);  // the light border after the last run
        return patterns();
    }

private:
    int size_;
    std::array<int, 7> history_{};
};

// Adds the run and finder-like penalties of one line of modules. The line is
// cut into runs first (without a branch per module), then the runs are scored
// as if read module by module from a light start.
long qr_line_penalty(const std::uint8_t* line, int n) {
    std::array<int, 180> bounds;  // run starts, then the line's end
    int count = 0;
    bounds[count++] = 0;
    for (int b = 1; b < n; ++b) {
        bounds[count] = b;
        count += line[b] != line[b - 1] ? 1 : 0;
    }
    bounds[count] = n;
    long result = 0;
    QrPenaltyRuns runs(n);
    bool colour = line[0] != 0;
    if (colour) runs.add(0);  // the empty light run before a dark first module
    for (int i = 0; i < count; ++i) {
        const int run = bounds[i + 1] - bounds[i];
        if (run >= 5) result += run - 2;
        if (i + 1 == count) return result + runs.finish(colour, run) * 40;
        runs.add(run);
        if (!colour) result += runs.patterns() * 40;
        colour = !colour;
    }
    return result;
}

// `columns` is scratch space of the symbol's size for its transpose.
long qr_penalty(const QrSymbol& s, std::vector<std::uint8_t>& columns) {
    const int n = s.size;
    const std::size_t un = static_cast<std::size_t>(n);
    long result = 0;
    for (std::size_t y = 0; y < un; ++y)
        for (std::size_t x = 0; x < un; ++x) columns[x * un + y] = s.dark[y * un + x];
    for (std::size_t a = 0; a < un; ++a) {
        result += qr_line_penalty(&s.dark[a * un], n);
        result += qr_line_penalty(&columns[a * un], n);
    }
    long dark_count = 0;
    for (std::size_t y = 0; y < un; ++y) {
        const std::uint8_t* row = &s.dark[y * un];
        for (std::size_t x = 0; x < un; ++x) dark_count += row[x];
        if (y + 1 == un) break;
        const std::uint8_t* next = row + un;
        unsigned blocks = 0;  // modules are 0 or 1: a block is one colour when no pair differs
        for (std::size_t x = 0; x + 1 < un; ++x)
            blocks += (static_cast<unsigned>(row[x] ^ row[x + 1]) | (row[x] ^ next[x]) | (row[x] ^ next[x + 1])) ^ 1U;
        result += 3L * blocks;
    }
    const long total = static_cast<long>(n) * n;
    const long k = (std::labs(dark_count * 20 - total * 10) + total - 1) / total - 1;
    return result + k * 10;
}

// Encodes at level M (never raised) with the lowest-penalty mask. The library
// encodes once with mask 0; the other seven symbols are that one with the mask
// exchanged on the data modules and the format redrawn, so each candidate costs
// one penalty pass instead of a full encoding.
std::optional<QrSymbol> encode(std::string_view text) {
    if (text.size() > kMaxQrTextLength) return std::nullopt;
    std::vector<std::uint8_t> temp(qrcodegen_BUFFER_LEN_MAX), code(qrcodegen_BUFFER_LEN_MAX);
    bool ok = false;
    if (text.find('\0') != std::string_view::npos) {
        // The text encoder reads a C string; keep every byte instead.
        if (text.size() > temp.size()) return std::nullopt;
        std::copy(text.begin(), text.end(), temp.begin());
        ok = qrcodegen_encodeBinary(temp.data(), text.size(), code.data(), qrcodegen_Ecc_MEDIUM, qrcodegen_VERSION_MIN,
                                    qrcodegen_VERSION_MAX, qrcodegen_Mask_0, false);
    } else {
        const std::string text_z(text);
        ok = qrcodegen_encodeText(text_z.c_str(), temp.data(), code.data(), qrcodegen_Ecc_MEDIUM,
                                  qrcodegen_VERSION_MIN, qrcodegen_VERSION_MAX, qrcodegen_Mask_0, false);
    }
    if (!ok) return std::nullopt;

    QrSymbol base;
    base.size = qrcodegen_getSize(code.data());
    const int n = base.size;
    const std::size_t un = static_cast<std::size_t>(n);
    base.dark.resize(un * un);
    // Every mask repeats every 12 modules across and down.
    static const auto patterns = [] {
        std::array<std::array<std::uint8_t, 144>, 8> table{};
        for (int mask = 0; mask < 8; ++mask)
            for (int y = 0; y < 12; ++y)
                for (int x = 0; x < 12; ++x) table[mask][y * 12 + x] = qr_mask_bit(mask, x, y) ? 1 : 0;
        return table;
    }();
    std::vector<std::uint8_t> data = qr_function_modules(n);
    for (std::uint8_t& d : data) d ^= 1;  // 1 where a mask applies
    auto apply = [&](QrSymbol& target, const QrSymbol& from, int mask) {
        for (std::size_t y = 0; y < un; ++y) {
            const std::uint8_t* pattern = &patterns[mask][(y % 12) * 12];
            const std::size_t row = y * un;
            for (std::size_t x = 0, px = 0; x < un; ++x) {
                target.dark[row + x] = from.dark[row + x] ^ (data[row + x] & pattern[px]);
                if (++px == 12) px = 0;
            }
        }
    };
    for (std::size_t y = 0; y < un; ++y)
        for (std::size_t x = 0; x < un; ++x)
            base.dark[y * un + x] = qrcodegen_getModule(code.data(), static_cast<int>(x), static_cast<int>(y)) ? 1 : 0;
    apply(base, base, 0);  // undo the library's mask 0

    QrSymbol candidate = base;
    std::vector<std::uint8_t> columns(un * un);
    int best_mask = 0;
    long best_penalty = 0;
    for (int mask = 0; mask < 8; ++mask) {
        apply(candidate, base, mask);
        qr_draw_format(candidate, mask);
        const long penalty = qr_penalty(candidate, columns);
        if (mask == 0 || penalty < best_penalty) {
            best_mask = mask;
            best_penalty = penalty;
        }
    }
    apply(candidate, base, best_mask);
    qr_draw_format(candidate, best_mask);
    return candidate;
}

}  // namespace

std::optional<int> qr_modules(std::string_view text) {
    const std::optional<QrSymbol> code = encode(text);
    if (!code) return std::nullopt;
    return code->size;
}

std::optional<path::PathData> qr_path(std::string_view text, const Rect& rect) {
    const std::optional<QrSymbol> code = encode(text);
    if (!code) return std::nullopt;

    const int n = code->size;
    const double s = std::fmin(rect.x1 - rect.x0, rect.y1 - rect.y0);
    const double m = s / (n + 4);
    const double ox = (rect.x0 + rect.x1) / 2 - s / 2 + 2 * m;
    const double oy = (rect.y0 + rect.y1) / 2 - s / 2 + 2 * m;

    path::PathData result;
    for (int y = 0; y < n; ++y) {
        const double top = oy + y * m;
        const double bottom = oy + (y + 1) * m;
        for (int i = 0; i < n;) {
            if (!code->at(i, y)) {
                ++i;
                continue;
            }
            int j = i + 1;
            while (j < n && code->at(j, y)) ++j;
            const double left = ox + i * m;
            const double right = ox + j * m;
            path::SubPath run;
            run.anchors = {path::Anchor::corner({left, top}), path::Anchor::corner({right, top}),
                           path::Anchor::corner({right, bottom}), path::Anchor::corner({left, bottom})};
            run.closed = true;
            result.subpaths.push_back(std::move(run));
            i = j;
        }
    }
    return result;
}

}  // namespace velmora_geom::qr
