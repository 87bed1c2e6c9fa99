// List labels PowerPoint draws itself: bullets and automatic numbering in a
// paragraph's properties, in place of the label the composer drew as text.
#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "base/utf8.hpp"
#include "doc/attrs/para_props.hpp"
#include "pptx/fonts.hpp"
#include "pptx/slide.hpp"
#include "pptx/text.hpp"
#include "pptx/xml.hpp"

namespace velmora_pptx::text {
namespace {

// A label PowerPoint draws itself: the bullet element of the paragraph's
// properties, in place of the label the composer drew.
struct BulletLabel {
    std::string scheme;  // an automatic numbering scheme; empty for a bullet
    std::uint32_t value = 0;
    std::string bullet;  // the bullet character
};

// The value of `digits` in the number style, when it writes it so (and PowerPoint can start there).
std::optional<std::uint32_t> bullet_number(std::string_view digits, velmora_doc::attrs::NumberStyle style) {
    using velmora_doc::attrs::NumberStyle;
    constexpr std::uint32_t kMaxStart = 32767;
    if (digits.empty() || digits.size() > 16) return std::nullopt;
    std::uint32_t value = 0;
    if (style == NumberStyle::Arabic) {
        if (digits.size() > 1 && digits[0] == '0') return std::nullopt;
        for (const char c : digits) {
            if (c < '0' || c > '9') return std::nullopt;
            value = value * 10 + static_cast<std::uint32_t>(c - '0');
        }
    } else if (style == NumberStyle::UpperLetters || style == NumberStyle::LowerLetters) {
        // a … z, then aa … zz: one letter repeated.
        const char base = style == NumberStyle::UpperLetters ? 'A' : 'a';
        if (digits[0] < base || digits[0] > base + 25 || digits.find_first_not_of(digits[0]) != std::string_view::npos) {
            return std::nullopt;
        }
        value = static_cast<std::uint32_t>(digits.size() - 1) * 26 + static_cast<std::uint32_t>(digits[0] - base) + 1;
    } else if (style == NumberStyle::UpperRoman || style == NumberStyle::LowerRoman) {
        const bool upper = style == NumberStyle::UpperRoman;
        const auto of = [&](char c) -> std::uint32_t {
            switch (upper ? c : static_cast<char>(c - 'a' + 'A')) {
                case 'I': return 1;
                case 'V': return 5;
                case 'X': return 10;
                case 'L': return 50;
                case 'C': return 100;
                case 'D': return 500;
                case 'M': return 1000;
                default: return 0;
            }
        };
        for (std::size_t i = 0; i < digits.size(); ++i) {
            const std::uint32_t v = of(digits[i]);
            if (v == 0 || (upper ? digits[i] < 'A' || digits[i] > 'Z' : digits[i] < 'a' || digits[i] > 'z')) {
                return std::nullopt;
            }
            const std::uint32_t next = i + 1 < digits.size() ? of(digits[i + 1]) : 0;
            value = next > v ? value - v : value + v;
        }
        // Only the usual form: written back, the value gives the same letters.
        static constexpr std::pair<std::uint32_t, std::string_view> kRoman[] = {
            {1000, "M"}, {900, "CM"}, {500, "D"}, {400, "CD"}, {100, "C"}, {90, "XC"}, {50, "L"},
            {40, "XL"},  {10, "X"},   {9, "IX"},  {5, "V"},   {4, "IV"},  {1, "I"}};
        std::string written;
        for (std::uint32_t rest = value; const auto& [v, letters] : kRoman) {
            for (; rest >= v && written.size() < 32; rest -= v) written += letters;
        }
        if (!upper) {
            for (char& c : written) c = static_cast<char>(c - 'A' + 'a');
        }
        if (written != digits) return std::nullopt;
    } else {
        return std::nullopt;
    }
    if (value < 1 || value > kMaxStart) return std::nullopt;
    return value;
}

// The label of a list paragraph's first line, when PowerPoint can draw it
// itself: a bullet of one character, or a number in one of PowerPoint's
// numbering schemes (a plain number, "1.", "1)", "(1)") followed by a tab or
// nothing. Other labels stay drawn text.
std::optional<BulletLabel> bullet_label(const velmora_doc::attrs::ParaProps& props, std::string_view drawn) {
    using velmora_doc::attrs::ListType;
    using velmora_doc::attrs::NumberStyle;
    while (!drawn.empty() && (drawn.back() == ' ' || drawn.back() == '\t')) drawn.remove_suffix(1);
    if (drawn.empty()) return std::nullopt;
    if (props.list_type == ListType::Bullets) {
        if (props.list_separator != "\t" && !props.list_separator.empty()) return std::nullopt;
        std::size_t at = 0;
        (void)base::utf8::decode(drawn, at);
        if (at != drawn.size() || drawn != props.bullet_char) return std::nullopt;
        return BulletLabel{{}, 0, std::string(drawn)};
    }
    if (props.list_type != ListType::Numbers) return std::nullopt;
    std::string_view expression = props.number_expression;
    if (expression.ends_with("^t")) expression.remove_suffix(2);
    static constexpr std::array<std::array<std::string_view, 3>, 4> kForms = {{
        {"^#", "", "Plain"}, {"^#.", ".", "Period"}, {"^#)", ")", "ParenR"}, {"(^#)", ")", "ParenBoth"}}};
    const auto form = std::ranges::find_if(kForms, [&](const auto& f) { return f[0] == expression; });
    if (form == kForms.end()) return std::nullopt;
    std::string_view kind;
    switch (props.number_style) {
        case NumberStyle::Arabic: kind = "arabic"; break;
        case NumberStyle::UpperRoman: kind = "romanUc"; break;
        case NumberStyle::LowerRoman: kind = "romanLc"; break;
        case NumberStyle::UpperLetters: kind = "alphaUc"; break;
        case NumberStyle::LowerLetters: kind = "alphaLc"; break;
        default: return std::nullopt;
    }
    if ((*form)[2] == "Plain" && kind != "arabic") return std::nullopt;
    const std::string_view prefix = expression.starts_with('(') ? "(" : "";
    if (!drawn.starts_with(prefix) || !drawn.ends_with((*form)[1])) return std::nullopt;
    drawn.remove_prefix(prefix.size());
    drawn.remove_suffix((*form)[1].size());
    const auto value = bullet_number(drawn, props.number_style);
    if (!value) return std::nullopt;
    return BulletLabel{fmt::format("{}{}", kind, (*form)[2]), *value, {}};
}

}  // namespace

std::string Bullets::bullet(slide::Exporter& exporter, const velmora_doc::attrs::ParaProps& props,
                            std::vector<Run>& runs) {
    std::optional<BulletLabel> label;
    if (!runs.empty() && runs.front().label) {
        std::string drawn;
        for (const Run& run : runs) {
            if (!run.label) break;
            drawn += run.text;
        }
        label = bullet_label(props, drawn);
    }
    if (label && !label->scheme.empty()) {
        if (label->scheme != scheme_ || label->value != next_) start_ = label->value;
        scheme_ = label->scheme;
        next_ = label->value + 1;
    } else {
        scheme_.clear();
    }
    if (!label) return {};
    std::string out;
    const Run& mark = runs.front();
    if (mark.face) {
        // The face registry keeps every face for the rest of the process.
        const velmora_fonts::fontdb::FacePtr face(velmora_fonts::fontdb::FacePtr{}, mark.face.get());
        out += fmt::format("<a:buFont typeface=\"{}\"/>", xml::esc(exporter.fonts.use_face(face).typeface));
    }
    if (label->scheme.empty()) {
        out += fmt::format("<a:buChar char=\"{}\"/>", xml::esc(label->bullet));
    } else if (start_ != 1) {
        out += fmt::format("<a:buAutoNum type=\"{}\" startAt=\"{}\"/>", label->scheme, start_);
    } else {
        out += fmt::format("<a:buAutoNum type=\"{}\"/>", label->scheme);
    }
    std::erase_if(runs, [](const Run& run) { return run.label; });
    return out;
}

}  // namespace velmora_pptx::text
