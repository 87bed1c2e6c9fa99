// Printing through the operating system's spooler: `lp` takes a finished PDF
// on its standard input, `lpstat` lists the printers and the default
// destination. Programs are started with an argument vector, never a shell.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tovel_print {

enum class Sides : std::uint8_t { OneSided, TwoSidedLongEdge, TwoSidedShortEdge };

// One print job.
struct Job {
    std::string title;
    // Further spooler options (key, value), in order; unsafe ones are left out.
    std::vector<std::pair<std::string, std::string>> extra_options;
    // None: the spooler's default destination.
    std::optional<std::string> destination;
    std::uint32_t copies = 1;
    bool collate = true;
    bool fit_to_page = true;
    bool monochrome = false;
    // None leaves the printer's duplex setting.
    std::optional<Sides> sides;
};

// A destination the spooler knows.
struct Printer {
    std::string name;
    bool is_default = false;
    friend bool operator==(const Printer&, const Printer&) = default;
};

// Why a job was not printed; shown to the user as it is.
struct Error {
    std::string message;
    [[nodiscard]] const std::string& text() const { return message; }
};

// A program with its arguments and the variables added to the inherited
// environment.
struct Command {
    std::string program;
    std::vector<std::string> args;
    std::vector<std::pair<std::string, std::string>> env;
};

// The arguments of `lp` for a job (without the program name).
[[nodiscard]] std::vector<std::string> lp_args(const Job& job);

// How long `lp` may take to take a job before it is stopped.
inline constexpr std::chrono::milliseconds kLpLimit{30'000};

// What a job asked to stop (base::cancel) before the spooler took it fails with.
inline constexpr std::string_view kNothingSent = "cancelled; nothing was sent";

// Submits the PDF: runs `lp` with lp_args(job) and feeds it the bytes;
// answers the spooler's job message. When the thread is asked to stop
// (base::cancel) before the spooler has named the job, `lp` and what it
// started are ended and the job fails with kNothingSent; once the spooler has
// named it, it has the job, and the answer is as without the request.
[[nodiscard]] std::expected<std::string, Error> submit(std::span<const std::uint8_t> bytes, const Job& job);
// Starts `command` with three pipes, writes the bytes to its standard input
// from a "print job" thread while this thread reads its output, and answers
// as `submit` does; a command that has not finished within `limit` is killed.
[[nodiscard]] std::expected<std::string, Error> submit_via(const Command& command, std::span<const std::uint8_t> bytes,
                                                           std::chrono::milliseconds limit = kLpLimit);

// `lp`'s standard output as a message: trimmed, without a trailing
// "(0 file(s))".
[[nodiscard]] std::string job_message(std::span<const std::uint8_t> output);

// How long one `lpstat` may run before it is stopped.
inline constexpr std::chrono::milliseconds kLpstatLimit{10'000};

// The spooler's printers; empty when it cannot be asked (not installed, or an
// `lpstat` that does not finish within `limit`).
[[nodiscard]] std::vector<Printer> printers(std::chrono::milliseconds limit = kLpstatLimit);
// The printers of `lpstat -p -d` output, with those of `lpstat -e` appended.
[[nodiscard]] std::vector<Printer> printers_parsed(std::string_view text, std::optional<std::string_view> extra);
// The printer name of one "printer NAME …" line.
[[nodiscard]] std::optional<std::string> parse_lpstat(std::string_view line);
// The name after "system default destination:".
[[nodiscard]] std::optional<std::string> default_destination(std::string_view text);
// `lpstat` with the arguments, in the C locale.
[[nodiscard]] Command lpstat_with(std::vector<std::string> args);

}  // namespace tovel_print
