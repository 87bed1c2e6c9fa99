#include "ui/dialogs/pdf_export.hpp"

#include <imgui.h>

#include <algorithm>
#include <array>
#include <iterator>
#include <optional>
#include <cmath>
#include <fmt/format.h>

#include "base/utf8.hpp"
#include "engine/session.hpp"
#include "ui/dialogs/confirm.hpp"
#include "ui/dialogs/dialogs_app.hpp"
#include "ui/dialogs/form.hpp"
#include "ui/dialogs/shared.hpp"
#include "ui/dialogs/text_confirm.hpp"
#include "ui/dialogs/widgets.hpp"
#include "ui/i18n/i18n.hpp"
#include "ui/rtl.hpp"
#include "ui/state.hpp"

namespace velmora_ui::dialogs {
namespace {

using base::json::Object;
using base::json::Value;

constexpr std::array<std::string_view, 6> kPdfPresets = {"Desktop Printing", "Commercial Printing", "Screen and Email",
                                                         "PDF/X-4",          "PDF/A-2b",            "Custom"};

std::string pdf_tr(std::string_view language, std::string_view text) { return std::string(i18n::tr(language, text)); }

void pdf_header(std::string_view language, std::string_view title) {
    ImGui::Dummy(ImVec2(1, 6));
    section_heading(pdf_tr(language, title));
}

void pdf_row_label(std::string_view text) {
    ImGui::AlignTextToFramePadding();
    rtl::label(text);
    ImGui::SameLine();
}

// The preset drop-down; true when an entry was chosen in this frame.
bool pdf_preset_row(std::string_view language, Dialog& dialog) {
    pdf_row_label(pdf_tr(language, "Preset:"));
    const std::string current = dialog.s("preset");
    bool chosen = false;
    ImGui::SetNextItemWidth(200);
    (void)focus_stop(dialog, "preset");
    const bool open = ImGui::BeginCombo("##pdf_preset", pdf_tr(language, current).c_str());
    const int step = combo_stop_drawn(dialog, "preset", open);
    if (open) {
        for (std::string_view preset : kPdfPresets) {
            if (ImGui::Selectable(pdf_tr(language, preset).c_str(), preset == current)) {
                dialog.set_field("preset", Value(std::string(preset)));
                chosen = true;
            }
        }
        ImGui::EndCombo();
    } else {
        const auto at = std::ranges::find(kPdfPresets, current);
        const std::optional<std::size_t> index =
            at == std::end(kPdfPresets) ? std::nullopt : std::optional<std::size_t>(at - std::begin(kPdfPresets));
        if (const auto next = stepped_choice(index, std::size(kPdfPresets), step)) {
            dialog.set_field("preset", Value(std::string(kPdfPresets[*next])));
            chosen = true;
        }
    }
    return chosen;
}

// The refusal of the export the dialog's OK started, above its options, wrapped to the dialog's width.
void pdf_refusal_row(const Dialog& dialog) {
    const std::string refusal = dialog.s("refusal");
    if (refusal.empty()) return;
    ImGui::PushTextWrapPos(0.0F);
    rtl::label(refusal, rtl::WrapMode::Wrap);
    ImGui::PopTextWrapPos();
}

// `text` with its first letter upper-case and a full stop at its end.
std::string pdf_sentence(std::string_view text) {
    std::string out(base::utf8::trim_white_space(text));
    while (!out.empty() && out.back() == '.') out.pop_back();
    if (!out.empty() && out[0] >= 'a' && out[0] <= 'z') out[0] = static_cast<char>(out[0] - 'a' + 'A');
    return out.empty() ? out : out + ".";
}

// A length in points for the marks: a number, or a text read with points for bare numbers.
Value pdf_mark_length(const Dialog& dialog, std::string_view key, double fallback) {
    const double points = Dialog::pt(dialog.fields, key).value_or(fallback);
    return std::isfinite(points) ? Value(points) : Value();
}

}  // namespace

// What is wrong with the typed page range, as the generic forms say it ("" when it is fine).
std::string pdf_pages_problem(const DialogsApp& app, const Dialog& dialog) {
    CommandField field;
    field.name = "pages";
    field.entry = FieldEntry::page_range;
    const velmora_engine::DocState* state = app.session.active_doc();
    const std::optional<std::uint64_t> count =
        state != nullptr ? std::optional<std::uint64_t>(state->doc->page_count()) : std::nullopt;
    return field_problem(field, dialog.s("pages"), count, app.ui.language);
}

void apply_pdf_preset(Dialog& dialog, std::string_view preset) {
    struct PresetOptions {
        std::string_view name;
        std::string_view standard;
        bool compress;
        bool marks;
        bool low_flatten;
    };
    static constexpr PresetOptions kOptions[] = {
        {"Desktop Printing", "none", false, false, false}, {"Commercial Printing", "none", true, true, false},
        {"Screen and Email", "none", true, false, true},   {"PDF/X-4", "x4", false, true, false},
        {"PDF/A-2b", "a2b", false, false, false},
    };
    for (const PresetOptions& options : kOptions) {
        if (options.name != preset) continue;
        dialog.set_field("standard", Value(std::string(options.standard)));
        dialog.set_field("compressImages", Value(options.compress));
        dialog.set_field("marksCrop", Value(options.marks));
        dialog.set_field("marksBleed", Value(options.marks));
        dialog.set_field("marksPageInfo", Value(false));
        // Every option a preset defines is set, whichever preset came before.
        dialog.set_field("flatten", Value(options.low_flatten ? "low" : ""));
        return;
    }
}

void pdf_export(DialogsApp& app, Dialog& dialog) {
    const std::string_view language = app.ui.language;
    const Value before = dialog.fields;

    pdf_refusal_row(dialog);
    pdf_header(language, "General");
    const bool chosen = pdf_preset_row(language, dialog);
    if (chosen) apply_pdf_preset(dialog, dialog.s("preset"));
    pdf_row_label(pdf_tr(language, "Page Range:"));
    text_field(dialog, "pages", 160);
    // Checked as typed, the message under the field, as the generic forms show it.
    show_field_problem(pdf_pages_problem(app, dialog));
    check(dialog, "spreads", pdf_tr(language, "Spreads"));

    pdf_header(language, "Compression");
    check(dialog, "compressImages", pdf_tr(language, "Compress images"));

    pdf_header(language, "Marks and Bleeds");
    check(dialog, "bleed", pdf_tr(language, "Include document bleed"));
    check(dialog, "marksCrop", pdf_tr(language, "Crop Marks"));
    check(dialog, "marksBleed", pdf_tr(language, "Bleed Marks"));
    check(dialog, "marksPageInfo", pdf_tr(language, "Page Information"));
    pdf_row_label(pdf_tr(language, "Weight:"));
    text_field(dialog, "marksWeight", 60);
    ImGui::SameLine(0, 8);
    pdf_row_label(pdf_tr(language, "Offset:"));
    text_field(dialog, "marksOffset", 60);

    pdf_header(language, "Advanced");
    pdf_row_label(pdf_tr(language, "Standard:"));
    const std::vector<Choice> standards{{"none", pdf_tr(language, "None")},
                                        {"x4", pdf_tr(language, "PDF/X-4")},
                                        {"a2b", pdf_tr(language, "PDF/A-2b")}};
    combo(dialog, "standard", standards);
    check(dialog, "tagged", pdf_tr(language, "Tagged PDF"));

    // The page range is no option of a preset: editing it keeps the preset.
    Value compared = dialog.fields;
    if (const Value* pages = before.find("pages")) compared.as_object().insert_or_assign("pages", *pages);
    if (!chosen && !(compared == before)) dialog.set_field("preset", Value("Custom"));
}

PdfExportSettings pdf_export_settings(const Dialog& dialog) {
    PdfExportSettings settings;
    settings.preset = dialog.s("preset");
    settings.standard = dialog.s("standard");
    settings.compress_images = dialog.b("compressImages");
    settings.flatten = dialog.s("flatten");
    settings.spreads = dialog.b("spreads");
    settings.bleed = dialog.b("bleed");
    settings.marks_crop = dialog.b("marksCrop");
    settings.marks_bleed = dialog.b("marksBleed");
    settings.marks_page_info = dialog.b("marksPageInfo");
    settings.marks_weight = dialog.s("marksWeight");
    settings.marks_offset = dialog.s("marksOffset");
    settings.tagged = dialog.b("tagged");
    return settings;
}

Value pdf_export_params(const Dialog& dialog) {
    Object params{{"standard", Value(dialog.s("standard"))},
                  {"compressImages", Value(dialog.b("compressImages"))},
                  {"spreads", Value(dialog.b("spreads"))},
                  {"bleed", Value(dialog.b("bleed"))},
                  {"tagged", Value(dialog.b("tagged"))},
                  {"marks", Value(Object{{"crop", Value(dialog.b("marksCrop"))},
                                         {"bleed", Value(dialog.b("marksBleed"))},
                                         {"pageInfo", Value(dialog.b("marksPageInfo"))},
                                         {"weight", pdf_mark_length(dialog, "marksWeight", 0.25)},
                                         {"offset", pdf_mark_length(dialog, "marksOffset", 6.0)}})}};
    if (std::string flatten = dialog.s("flatten"); !flatten.empty()) params.insert_or_assign("flatten", Value(flatten));
    const std::string pages = dialog.s("pages");
    if (!base::utf8::trim_white_space(pages).empty() && pages != "all") params.insert_or_assign("pages", Value(pages));
    if (std::string title = dialog.s("title"); !title.empty()) params.insert_or_assign("title", Value(title));
    return Value(std::move(params));
}

std::string pdf_export_file_name(const Dialog& dialog) {
    const std::string title = dialog.s("title");
    return title.empty() ? std::string("Export.pdf") : fmt::format("{}.pdf", title);
}

std::string pdf_refusal_text(const DialogsApp& app, std::string_view error, std::string_view path) {
    const std::string_view language = app.ui.language;
    std::string_view detail = error;
    if (constexpr std::string_view kWriter = "PDF writer error: "; detail.starts_with(kWriter))
        detail.remove_prefix(kWriter.size());
    for (const std::string_view standard : {std::string_view("PDF/X-4"), std::string_view("PDF/A-2b")}) {
        const std::string lead = fmt::format("the file isn't {}: ", standard);
        if (!detail.starts_with(lead)) continue;
        std::string text(i18n::tr(language, "The PDF wasn't exported: it doesn't meet {standard}."));
        if (const std::size_t at = text.find("{standard}"); at != std::string::npos)
            text.replace(at, std::string_view("{standard}").size(), standard);
        // One line for each thing the standard refuses.
        std::string_view problems = detail.substr(lead.size());
        while (!problems.empty()) {
            const std::size_t end = problems.find("; ");
            text += "\n\u2022 " + pdf_sentence(problems.substr(0, end));
            problems = end == std::string_view::npos ? std::string_view() : problems.substr(end + 2);
        }
        text += "\n";
        text += i18n::tr(language,
                         "Nothing was written. Change what is named and export again, or choose None as the "
                         "Standard to export without the label.");
        return text;
    }
    // The file couldn't be written there: the reason the system gave, and another place to choose.
    if (!path.empty() && detail.starts_with(path) && detail.substr(path.size()).starts_with(": ")) {
        std::string text(i18n::tr(language, "The PDF couldn't be saved as {file}: {reason} Choose another folder or "
                                            "name and export again."));
        const std::string file = fmt::format("\u201C{}\u201D", rtl::isolate(path));
        if (const std::size_t at = text.find("{file}"); at != std::string::npos)
            text.replace(at, std::string_view("{file}").size(), file);
        if (const std::size_t at = text.find("{reason}"); at != std::string::npos)
            text.replace(at, std::string_view("{reason}").size(), pdf_sentence(detail.substr(path.size() + 2)));
        return text;
    }
    std::string text(i18n::tr(language, "The PDF wasn't exported: {reason}"));
    if (const std::size_t at = text.find("{reason}"); at != std::string::npos)
        text.replace(at, std::string_view("{reason}").size(), pdf_sentence(app.shown(detail)));
    return text;
}

namespace {

// A refused export of the dialog: the dialog again, with the options it was confirmed with and the refusal above
// them, when the window is free for it; else the status line.
void show_refused_pdf_export(DialogsApp& app, Value fields, std::optional<std::uint64_t> document,
                             std::string_view path, std::string_view error) {
    std::string text = pdf_refusal_text(app, error, path);
    const velmora_engine::DocState* active = app.session.active_doc();
    const bool same_document = active != nullptr && document && active->serial == *document;
    if (app.dialog || !same_document) {
        // Another dialog is open, or the document is not the one in view: the status line says it.
        std::ranges::replace(text, '\n', ' ');
        app.ui.status = std::move(text);
        return;
    }
    app.ui.status = text.substr(0, text.find('\n'));
    fields.as_object().insert_or_assign("refusal", Value(std::move(text)));
    open(app, Dialog::create("pdfExport", std::move(fields)));
}

}  // namespace

std::expected<Value, std::string> confirm_pdf_export(DialogsApp& app, const Dialog& dialog) {
    // Kept before the file is chosen: a cancelled picker keeps the choices too.
    app.ui.pdf_export = pdf_export_settings(dialog);
    // A page range the field shows as wrong is not sent: the dialog stays open with its settings.
    if (std::string problem = pdf_pages_problem(app, dialog); !problem.empty()) {
        return text_keep_open(app, dialog, std::move(problem));
    }
    Value params = pdf_export_params(dialog);
    // Asked beside the window: the export starts once the picker answers. One that fails then, at once or
    // when its worker ends, opens the dialog again with the options as they were and the reason above them.
    Value kept = dialog.fields;
    kept.as_object().erase("refusal");
    kept.as_object().erase("status");
    const velmora_engine::DocState* active = app.session.active_doc();
    const std::optional<std::uint64_t> document = active != nullptr ? std::optional(active->serial) : std::nullopt;
    auto exported = app.ask_save(
        pdf_export_file_name(dialog),
        [params, kept = std::move(kept), document](DialogsApp& chosen, const std::string& path) mutable {
            params.as_object().insert_or_assign("path", Value(path));
            DialogsApp::Refused refused = [kept, document, path](DialogsApp& failed, const std::string& error) {
                show_refused_pdf_export(failed, kept, document, path, error);
            };
            return chosen.export_pdf(params, std::move(refused));
        });
    // A failure the dialog was not opened again for (none was chosen yet) keeps it open.
    if (!exported && !app.dialog) return text_keep_open(app, dialog, std::move(exported.error()));
    return exported;
}

}  // namespace velmora_ui::dialogs
