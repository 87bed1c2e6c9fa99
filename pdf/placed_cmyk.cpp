/*
 * Rewrites device colours from one space to another, in content streams and in raw image samples,
 * with a DeviceConversion supplying the operator names, component counts and colour function for
 * both. The content pass reads token by token, holds back raw text and operands until an operator
 * arrives, then emits either a converted replacement or the held text unchanged. A small fill and
 * stroke state, stacked with q and Q, tells it whether a bare sc or SC is setting a source-space
 * colour. The image pass is independent of that state and works on fully decoded bytes. Both give
 * nullopt, with no partial result, when they can't go on.
 */
#include "pdf/placed_cmyk.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include <qpdf/BufferInputSource.hh>
#include <qpdf/QPDFTokenizer.hh>

#include <fmt/format.h>

#include "tovel-libs/pdf/syntax.hpp"

namespace velmora_pdf::export_ {
namespace {

using Token = QPDFTokenizer::Token;

// The largest image converted, in pixels.
constexpr std::uint64_t kMaxConvertedPixels = 1ULL << 26;

// Non-numeric tokens, and numbers too large for a float, give nullopt rather than a guessed
// colour. Finite values outside the range are clamped, so "1.5" counts as 1 and "-0.2" as 0.
std::optional<float> colour_operand(const Token& token) {
    if (token.getType() != QPDFTokenizer::tt_integer && token.getType() != QPDFTokenizer::tt_real) return std::nullopt;
    char* end = nullptr;
    const float value = std::strtof(token.getValue().c_str(), &end);
    if (end == token.getValue().c_str() || !std::isfinite(value)) return std::nullopt;
    return std::clamp(value, 0.0F, 1.0F);
}

// The target operands of the source operands, written; false when they are not `from_n` numbers.
bool converted_operands(std::string& out, const std::vector<Token>& operands, const DeviceConversion& conversion) {
    // Exact count, so a pattern name after the numbers or a missing component stops the
    // conversion. The fixed arrays below hold four, so from_n and to_n may not exceed 4.
    if (operands.size() != conversion.from_n) return false;
    std::array<float, 4> from{};
    std::array<float, 4> to{};
    for (std::size_t i = 0; i < conversion.from_n; ++i) {
        const std::optional<float> value = colour_operand(operands[i]);
        // A failure here or in append_number below can come after part of the text is built, so
        // callers pass a scratch string and drop it on false.
        if (!value) return false;
        from[i] = *value;
    }
    conversion.convert(std::span<const float>(from.data(), conversion.from_n), std::span<float>(to.data(), conversion.to_n));
    // Each number gets a space before it and one follows the last, so the caller can append the
    // operator directly: three source operands may become " 0 1 1 0 " and then "k".
    for (std::size_t i = 0; i < conversion.to_n; ++i) {
        out += ' ';
        if (!tovel_pdf::syntax::append_number(out, std::clamp(to[i], 0.0F, 1.0F))) return false;
    }
    out += ' ';
    return true;
}

// Which of the current colour spaces (fill, stroke) were the source space made the target's, saved and restored
// with q and Q.
struct SpaceState {
    // In "/DeviceRGB cs q 0 g Q 1 0 0 sc" with an RGB source, cs sets this, g clears it and Q
    // brings it back, so the final sc is converted.
    bool fill = false;
    bool stroke = false;
};

}  // namespace

DeviceConversion rgb_into_cmyk(RgbToCmyk to_cmyk) {
    return DeviceConversion{"/DeviceRGB", "/RGB", "/DeviceCMYK", "rg", "RG", "k", "K", 3, 4,
                            [to_cmyk = std::move(to_cmyk)](std::span<const float> from, std::span<float> to) {
                                const std::array<float, 4> cmyk = to_cmyk(from[0], from[1], from[2]);
                                // Copies all four components, so the target span must have at
                                // least to_n, here 4, elements.
                                std::copy(cmyk.begin(), cmyk.end(), to.begin());
                            }};
}

DeviceConversion cmyk_into_rgb(std::function<std::array<float, 3>(float, float, float, float)> to_rgb) {
    return DeviceConversion{"/DeviceCMYK", "/CMYK", "/DeviceRGB", "k", "K", "rg", "RG", 4, 3,
                            [to_rgb = std::move(to_rgb)](std::span<const float> from, std::span<float> to) {
                                const std::array<float, 3> rgb = to_rgb(from[0], from[1], from[2], from[3]);
                                std::copy(rgb.begin(), rgb.end(), to.begin());
                            }};
}

std::optional<std::string> cmyk_content(std::string_view content, const RgbToCmyk& to_cmyk) {
    return convert_content(content, rgb_into_cmyk(to_cmyk));
}

std::optional<std::string> convert_content(std::string_view content, const DeviceConversion& conversion,
                                           bool* converted) {
    auto input = std::make_shared<BufferInputSource>("placed content", std::string(content));
    QPDFTokenizer tokenizer;
    tokenizer.allowEOF();
    // Spaces and comments come back as tokens too, which lets untouched operators be written out
    // with their original spacing.
    tokenizer.includeIgnorable();
    std::string out;
    out.reserve(content.size() + content.size() / 8);
    std::string pending;            // the raw text since the last operator
    std::vector<Token> operands;    // its operands
    std::vector<SpaceState> saved;
    SpaceState state;
    bool any = false;
    try {
        for (;;) {
            // The last argument makes malformed input come back as a tt_bad token instead of an
            // exception, and the whole content is then given up.
            const Token token = tokenizer.readToken(input, "placed content", true);
            const QPDFTokenizer::token_type_e type = token.getType();
            if (type == QPDFTokenizer::tt_eof) break;
            if (type == QPDFTokenizer::tt_bad) return std::nullopt;
            if (type != QPDFTokenizer::tt_word) {
                pending += token.getRawValue();
                if (type != QPDFTokenizer::tt_space && type != QPDFTokenizer::tt_comment) operands.push_back(token);
                continue;
            }
            const std::string& op = token.getValue();
            // sc, scn and cs are listed here but have their own branches below, so only rg, k and
            // g can reach the plain fill branch.
            const bool fill = op == "rg" || op == "k" || op == "g" || op == "sc" || op == "scn" || op == "cs";
            const bool stroke = op == "RG" || op == "K" || op == "G" || op == "CS";
            bool rewritten = false;
            if (op == conversion.from_fill || op == conversion.from_stroke) {
                std::string written;
                // With operands that don't convert, the operator and its text go out as they were.
                if (converted_operands(written, operands, conversion)) {
                    out += written + std::string(op == conversion.from_fill ? conversion.to_fill : conversion.to_stroke);
                    rewritten = true;
                }
                (fill ? state.fill : state.stroke) = false;
            } else if (op == "cs" || op == "CS") {
                // Only the device name itself counts. A resource name such as "/CS0" clears the
                // flag, and the colours set after it stay as they are.
                const bool source = operands.size() == 1 && operands[0].getType() == QPDFTokenizer::tt_name &&
                                    operands[0].getValue() == conversion.from_space;
                if (source) {
                    out += fmt::format(" {} {}", conversion.to_space, op);
                    rewritten = true;
                }
                (fill ? state.fill : state.stroke) = source;
            } else if (op == "sc" || op == "scn" || op == "SC" || op == "SCN") {
                std::string written;
                const bool for_fill = op == "sc" || op == "scn";
                // The operands alone don't tell their space: three numbers may belong to a
                // calibrated or other named space, so they are converted only when the flag says
                // the source space was selected.
                if ((for_fill ? state.fill : state.stroke) && converted_operands(written, operands, conversion)) {
                    out += written + op;
                    rewritten = true;
                }
            } else if (fill) {
                state.fill = false;
            } else if (stroke) {
                state.stroke = false;
            } else if (op == "q") {
                saved.push_back(state);
            } else if (op == "Q" && !saved.empty()) {
                state = saved.back();
                saved.pop_back();
            }
            any = any || rewritten;
            // A rewritten operator drops its pending text, since the replacement carries its own
            // operands and leading space. Comments between the old operands go with it.
            if (!rewritten) out += pending + token.getRawValue();
            pending.clear();
            operands.clear();
            if (op == "ID") {
                // The inline image's data, then its EI: passed through as they are.
                tokenizer.expectInlineImage(input);
                const Token data = tokenizer.readToken(input, "placed content", true);
                if (data.getType() != QPDFTokenizer::tt_inline_image) return std::nullopt;
                out += data.getRawValue();
            }
        }
    } catch (const std::exception&) {
        return std::nullopt;
    }
    // Text after the last operator has none to trigger its output, so it is added here.
    out += pending;
    // Written only on success, and to false when nothing was rewritten. On nullopt the caller's
    // value is untouched.
    if (converted != nullptr) *converted = any;
    return out;
}

std::optional<std::string> convert_image_data(QPDFObjectHandle image, const DeviceConversion& conversion) {
    try {
        if (!image.isStream()) return std::nullopt;
        QPDFObjectHandle dict = image.getDict();
        QPDFObjectHandle space = dict.getKey("/ColorSpace");
        QPDFObjectHandle bits = dict.getKey("/BitsPerComponent");
        QPDFObjectHandle width = dict.getKey("/Width");
        QPDFObjectHandle height = dict.getKey("/Height");
        // Array spaces, indexed and ICC-based ones among them, are not names and are refused here.
        if (!space.isName() || (space.getName() != conversion.from_space && space.getName() != conversion.from_short))
            return std::nullopt;
        if (!bits.isInteger() || bits.getIntValue() != 8 || !width.isInteger() || !height.isInteger())
            return std::nullopt;
        if (dict.hasKey("/ImageMask")) return std::nullopt;
        // A decode array may only invert components (as CMYK JPEGs of some programs ask).
        std::array<bool, 4> inverted{};
        if (QPDFObjectHandle decode = dict.getKey("/Decode"); !decode.isNull()) {
            // One low and high pair for each component: 6 entries for RGB, 8 for CMYK.
            if (!decode.isArray() || decode.getArrayNItems() != static_cast<int>(conversion.from_n * 2)) return std::nullopt;
            for (std::size_t c = 0; c < conversion.from_n; ++c) {
                QPDFObjectHandle low = decode.getArrayItem(static_cast<int>(c * 2));
                QPDFObjectHandle high = decode.getArrayItem(static_cast<int>(c * 2 + 1));
                if (!low.isNumber() || !high.isNumber()) return std::nullopt;
                const double l = low.getNumericValue();
                const double h = high.getNumericValue();
                if (l == 1.0 && h == 0.0) {
                    inverted[c] = true;
                } else if (l != 0.0 || h != 1.0) {
                    return std::nullopt;
                }
            }
        }
        const long long w = width.getIntValue();
        const long long h = height.getIntValue();
        if (w <= 0 || h <= 0 || static_cast<std::uint64_t>(w) * static_cast<std::uint64_t>(h) > kMaxConvertedPixels)
            return std::nullopt;
        // Asks for every filter to be undone, lossy ones such as JPEG included, so the bytes are
        // plain samples. Data that can't be decoded throws and ends in the nullopt below.
        const std::shared_ptr<Buffer> data = image.getStreamData(qpdf_dl_all);
        const std::uint64_t pixels = static_cast<std::uint64_t>(w) * static_cast<std::uint64_t>(h);
        const std::size_t in_n = conversion.from_n;
        const std::size_t out_n = conversion.to_n;
        // Short data is refused because the loop reads in_n bytes for each pixel without further
        // checks. Surplus bytes at the end are ignored.
        if (data->getSize() < pixels * in_n) return std::nullopt;
        const unsigned char* source = data->getBuffer();
        std::string out(pixels * out_n, '\0');
        // Images hold few colours next to their pixels: each is converted once.
        std::unordered_map<std::uint32_t, std::array<char, 4>> seen;
        for (std::uint64_t i = 0; i < pixels; ++i) {
            const unsigned char* at = source + i * in_n;
            std::uint32_t key = 0;
            // Packs the raw bytes into one integer, so RGB 255, 0, 0 becomes 0xFF0000; four
            // components just fill the 32 bits. Inversion needn't be in the key because it is the
            // same for the whole image.
            for (std::size_t c = 0; c < in_n; ++c) key = key << 8 | at[c];
            auto found = seen.find(key);
            if (found == seen.end()) {
                std::array<float, 4> from{};
                std::array<float, 4> to{};
                for (std::size_t c = 0; c < in_n; ++c) {
                    const float v = at[c] / 255.0F;
                    // Under an inverted decode, byte 255 reads as 0.0 and byte 0 as 1.0. The
                    // output is therefore in plain, uninverted ranges, and the source's decode
                    // array no longer applies to it.
                    from[c] = inverted[c] ? 1.0F - v : v;
                }
                conversion.convert(std::span<const float>(from.data(), in_n), std::span<float>(to.data(), out_n));
                std::array<char, 4> bytes{};
                // Clamping before scaling keeps the result within 0 to 255, so the cast can't
                // wrap; 0.5 gives 127.5, rounded to 128.
                for (std::size_t c = 0; c < out_n; ++c)
                    bytes[c] = static_cast<char>(std::lround(std::clamp(to[c], 0.0F, 1.0F) * 255.0F));
                found = seen.emplace(key, bytes).first;
            }
            // Copies only out_n of the four cached bytes, as the last is unused padding for an RGB
            // target.
            std::copy_n(found->second.begin(), out_n, out.begin() + static_cast<std::ptrdiff_t>(i * out_n));
        }
        return out;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace velmora_pdf::export_
