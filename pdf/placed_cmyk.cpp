#include "pdf/placed_cmyk.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include <qpdf/BufferInputSource.hh>
#include <qpdf/QPDFTokenizer.hh>

#include "tovel-libs/pdf/syntax.hpp"

namespace velmora_pdf::export_ {
namespace {

using Token = QPDFTokenizer::Token;

// The largest image converted, in pixels.
constexpr std::uint64_t kMaxConvertedPixels = 1ULL << 26;

std::optional<float> rgb_operand(const Token& token) {
    if (token.getType() != QPDFTokenizer::tt_integer && token.getType() != QPDFTokenizer::tt_real) return std::nullopt;
    char* end = nullptr;
    const float value = std::strtof(token.getValue().c_str(), &end);
    if (end == token.getValue().c_str() || !std::isfinite(value)) return std::nullopt;
    return std::clamp(value, 0.0F, 1.0F);
}

// The CMYK operands of three RGB operands, written; false when they are not three numbers.
bool cmyk_operands(std::string& out, const std::vector<Token>& operands, const RgbToCmyk& to_cmyk) {
    if (operands.size() != 3) return false;
    std::array<float, 3> rgb{};
    for (std::size_t i = 0; i < 3; ++i) {
        const std::optional<float> value = rgb_operand(operands[i]);
        if (!value) return false;
        rgb[i] = *value;
    }
    const std::array<float, 4> cmyk = to_cmyk(rgb[0], rgb[1], rgb[2]);
    for (const float component : cmyk) {
        out += ' ';
        if (!tovel_pdf::syntax::append_number(out, std::clamp(component, 0.0F, 1.0F))) return false;
    }
    out += ' ';
    return true;
}

// Which of the current colour spaces (fill, stroke) were device RGB made CMYK, saved and restored with q and Q.
struct SpaceState {
    bool fill = false;
    bool stroke = false;
};

}  // namespace

std::optional<std::string> cmyk_content(std::string_view content, const RgbToCmyk& to_cmyk) {
    auto input = std::make_shared<BufferInputSource>("placed content", std::string(content));
    QPDFTokenizer tokenizer;
    tokenizer.allowEOF();
    tokenizer.includeIgnorable();
    std::string out;
    out.reserve(content.size() + content.size() / 8);
    std::string pending;            // the raw text since the last operator
    std::vector<Token> operands;    // its operands
    std::vector<SpaceState> saved;
    SpaceState state;
    try {
        for (;;) {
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
            const bool fill = op == "rg" || op == "sc" || op == "scn" || op == "cs";
            bool rewritten = false;
            if (op == "rg" || op == "RG") {
                std::string converted;
                if (cmyk_operands(converted, operands, to_cmyk)) {
                    out += converted + (op == "rg" ? "k" : "K");
                    rewritten = true;
                }
                (fill ? state.fill : state.stroke) = false;
            } else if (op == "cs" || op == "CS") {
                const bool rgb = operands.size() == 1 && operands[0].getType() == QPDFTokenizer::tt_name &&
                                 operands[0].getValue() == "/DeviceRGB";
                if (rgb) {
                    out += op == "cs" ? " /DeviceCMYK cs" : " /DeviceCMYK CS";
                    rewritten = true;
                }
                (fill ? state.fill : state.stroke) = rgb;
            } else if (op == "sc" || op == "scn" || op == "SC" || op == "SCN") {
                std::string converted;
                if ((fill ? state.fill : state.stroke) && cmyk_operands(converted, operands, to_cmyk)) {
                    out += converted + op;
                    rewritten = true;
                }
            } else if (op == "g" || op == "k") {
                state.fill = false;
            } else if (op == "G" || op == "K") {
                state.stroke = false;
            } else if (op == "q") {
                saved.push_back(state);
            } else if (op == "Q" && !saved.empty()) {
                state = saved.back();
                saved.pop_back();
            }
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
    out += pending;
    return out;
}

std::optional<std::string> cmyk_image_data(QPDFObjectHandle image, const RgbToCmyk& to_cmyk) {
    try {
        if (!image.isStream()) return std::nullopt;
        QPDFObjectHandle dict = image.getDict();
        QPDFObjectHandle space = dict.getKey("/ColorSpace");
        QPDFObjectHandle bits = dict.getKey("/BitsPerComponent");
        QPDFObjectHandle width = dict.getKey("/Width");
        QPDFObjectHandle height = dict.getKey("/Height");
        if (!space.isName() || (space.getName() != "/DeviceRGB" && space.getName() != "/RGB")) return std::nullopt;
        if (!bits.isInteger() || bits.getIntValue() != 8 || !width.isInteger() || !height.isInteger())
            return std::nullopt;
        if (dict.hasKey("/Decode") || dict.hasKey("/ImageMask")) return std::nullopt;
        const long long w = width.getIntValue();
        const long long h = height.getIntValue();
        if (w <= 0 || h <= 0 || static_cast<std::uint64_t>(w) * static_cast<std::uint64_t>(h) > kMaxConvertedPixels)
            return std::nullopt;
        const std::shared_ptr<Buffer> data = image.getStreamData(qpdf_dl_all);
        const std::uint64_t pixels = static_cast<std::uint64_t>(w) * static_cast<std::uint64_t>(h);
        if (data->getSize() < pixels * 3) return std::nullopt;
        const unsigned char* rgb = data->getBuffer();
        std::string out(pixels * 4, '\0');
        // Images hold few colours next to their pixels: each is converted once.
        std::unordered_map<std::uint32_t, std::array<char, 4>> seen;
        for (std::uint64_t i = 0; i < pixels; ++i) {
            const unsigned char* at = rgb + i * 3;
            const std::uint32_t key = std::uint32_t{at[0]} << 16 | std::uint32_t{at[1]} << 8 | at[2];
            auto found = seen.find(key);
            if (found == seen.end()) {
                const std::array<float, 4> cmyk = to_cmyk(at[0] / 255.0F, at[1] / 255.0F, at[2] / 255.0F);
                std::array<char, 4> bytes{};
                for (std::size_t c = 0; c < 4; ++c)
                    bytes[c] = static_cast<char>(std::lround(std::clamp(cmyk[c], 0.0F, 1.0F) * 255.0F));
                found = seen.emplace(key, bytes).first;
            }
            std::copy(found->second.begin(), found->second.end(), out.begin() + static_cast<std::ptrdiff_t>(i * 4));
        }
        return out;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace velmora_pdf::export_
