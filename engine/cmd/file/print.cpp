/*
 * Lists printers and prints the active document through hooks held by the session. Printing runs
 * in a fixed order: check the hooks, fill in the job, make the PDF, build the command line, then
 * submit. A dry run leaves out only the submission and gives the same answer.
 */
#include <cmath>

#include "base/json/value.hpp"
#include "engine/cmd/modules.hpp"
#include "engine/cmd/menus.hpp"
#include "engine/params.hpp"
#include "engine/session.hpp"

namespace velmora_engine::cmd::print {
namespace {

using base::json::Value;

// "file.printers": the spooler's printers and its default; an empty list
// when it cannot be asked.
Result printers_command(Session& session, const Value&) {
    base::json::Array names;
    Value fallback;
    if (session.hooks.printers) {
        for (PrinterEntry& printer : session.hooks.printers()) {
            // The name is copied here before the next statement moves it into the list; swapping
            // the two would lose it. The first printer marked as default wins, and with none
            // marked `default` stays null.
            if (printer.is_default && fallback.is_null()) fallback = Value(printer.name);
            names.emplace_back(std::move(printer.name));
        }
    }
    base::json::Object answer;
    answer.insert_or_assign("default", std::move(fallback));
    answer.insert_or_assign("printers", Value(std::move(names)));
    return Value(std::move(answer));
}

// Copies from "copies": a whole number, 0 meaning 1 and at most 999;
// anything else is 1.
std::uint32_t print_copies(const Value& params) {
    // For example, 5 gives 5, 2000 gives 999, 2.0 gives 2, and 2.5, -3 or "3" give 1.
    const Value* copies = params.find("copies");
    if (copies == nullptr || !copies->is_number()) return 1;
    if (copies->kind() == base::json::Kind::U64) {
        // Clamped while still 64 bits wide: 4294967297 becomes 999, where casting first would wrap
        // it to 1.
        return static_cast<std::uint32_t>(std::clamp<std::uint64_t>(copies->as_u64(), 1, 999));
    }
    const double d = copies->as_f64();
    // Positive infinity equals its own truncation, so without the finite test it would be clamped
    // to 999 instead of giving 1.
    if (!std::isfinite(d) || d < 0.0 || d != std::trunc(d)) return 1;
    return static_cast<std::uint32_t>(std::clamp(d, 1.0, 999.0));
}

// "file.print": the document as a PDF with the export's options, handed to
// the spooler unless it is a dry run.
Result print_command(Session& session, const Value& params) {
    constexpr std::string_view kName = "file.print";
    const DocState* state = session.active_doc();
    if (state == nullptr) return std::unexpected(EngineError::no_document());
    // A dry run needs `submit_print` to be set as well, although it does not call it.
    if (!session.hooks.print_pdf || !session.hooks.print_command || !session.hooks.submit_print) {
        return std::unexpected(EngineError::doc("`file.print` is not available yet"));
    }
    PrintJob job;
    job.copies = print_copies(params);
    if (const auto printer = str_param(params, "printer")) job.printer = std::string(*printer);
    job.title = state->doc->title;
    const Value* dry = params.find("dryRun");
    // Only the boolean true counts; 1 or "true" prints for real.
    const bool dry_run = dry != nullptr && dry->is_bool() && dry->as_bool();

    auto pdf = session.hooks.print_pdf(session, params);
    if (!pdf) return std::unexpected(pdf.error());
    base::json::Array command;
    // Built for the answer alone: `submit_print` is given the bytes and the job, not this list.
    for (std::string& arg : session.hooks.print_command(job)) command.emplace_back(std::move(arg));
    if (!dry_run) {
        if (auto sent = session.hooks.submit_print(pdf->bytes, job); !sent) {
            return std::unexpected(bad(kName, sent.error()));
        }
    }
    base::json::Object answer;
    answer.insert_or_assign("bytes", static_cast<std::uint64_t>(pdf->bytes.size()));
    answer.insert_or_assign("command", Value(std::move(command)));
    answer.insert_or_assign("copies", static_cast<std::uint64_t>(job.copies));
    answer.insert_or_assign("pages", pdf->pages);
    answer.insert_or_assign("printer", job.printer ? Value(*job.printer) : Value());
    return Value(std::move(answer));
}

constexpr CommandSpec kPrintSpecs[] = {
    {.name = "file.printers",
     .label = "Printers",
     .params = "{} → {printers: [names], default}",
     .enabled = &cmd::always,
     .run = &printers_command},
    {.shortcut = "Cmd+P",
     .name = "file.print",
     .label = "Print…",
     .menu = menus::kMenuFile,
     .params = "{printer?, copies?: 1, pages?: \"1-3,5\", spreads?, marks?, bleed?, dryRun?: bool (export and preview submission without printing)} → {printer, copies, pages, command, bytes}",
     .enabled = &cmd::has_doc,
     .run = &print_command,
     .record = true},
};

}  // namespace

std::span<const CommandSpec> specs() { return kPrintSpecs; }

}  // namespace velmora_engine::cmd::print
