// The GPU start-up guard. Before the window's graphics start, "gpu.json" in
// the profile folder notes the backend being tried; once frames have been
// shown (or the run reaches its exit) the mark is cleared. A start that finds
// the mark still set knows the previous start never showed a frame and counts
// that backend as failed.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/json/record_form.hpp"

namespace velmora::gpu {

enum class Backend : std::uint8_t { Dx12, Vulkan, Metal, Gl };

// "DirectX 12", "Vulkan", "Metal", "OpenGL".
std::string_view display_name(Backend backend);
// "Dx12", "Vulkan", "Metal", "Gl".
std::string_view debug_name(Backend backend);
// A list as "[Gl, Metal]".
std::string debug_list(std::span<const Backend> backends);

// The backends the guard may choose from here, in order of preference.
std::span<const Backend> platform_candidates();

// The variable with which the user picks the graphics backend himself.
inline constexpr std::string_view kOverrideVariable = "VELMORA_GPU_BACKEND";

// Whether a value of the override variable names a backend the graphics layer
// knows (a comma-separated list; the window draws with OpenGL, named "gl" or
// "opengl" in any letter case).
bool override_names_backend(std::string_view value);

struct Record {
    std::string version;
    std::optional<Backend> trying;
    std::vector<Backend> failed;
    friend bool operator==(const Record&, const Record&) = default;
};

constexpr auto json_form(base::json::Tag<Backend>) {
    using namespace base::json;
    return enumeration<Backend>("Backend", value("dx12", Backend::Dx12), value("vulkan", Backend::Vulkan),
                                value("metal", Backend::Metal), value("gl", Backend::Gl));
}

constexpr auto json_form(base::json::Tag<Record>) {
    using namespace base::json;
    return record<Record>("Record", field("version", &Record::version).or_default(),
                          field("trying", &Record::trying), field("failed", &Record::failed).or_default());
}

// The record in a file's text: one object (members in any order, each
// optional, a repeated one refused) or an array of the three values.
std::expected<Record, std::string> read_record(std::string_view text);

// The pretty text of the record.
std::string record_text(const Record& record);

// Creates the folder of `path` when missing and replaces the file with the
// record's text. Fails with "{path}: {system message}".
std::expected<void, std::string> write(const std::filesystem::path& path, const Record& record);

class Startup {
public:
    // Reads the record at `path` (none: no profile folder), decides the
    // backend to try and writes the new record. Nothing when the override
    // variable names a backend: the graphics layer decides then.
    static std::optional<Startup> begin(const std::optional<std::filesystem::path>& path, std::string_view version);
    // The same with the override variable's value and the candidates given.
    static std::optional<Startup> begin_with(const std::optional<std::filesystem::path>& path,
                                             std::string_view version, const char* override_value,
                                             std::span<const Backend> candidates);

    // Writes the record to its path; a failure is logged.
    void save() const;

    [[nodiscard]] const Record& record() const { return record_; }
    Record& record() { return record_; }
    [[nodiscard]] Backend chosen() const { return chosen_; }
    void set_chosen(Backend backend) { chosen_ = backend; }
    [[nodiscard]] std::optional<Backend> previous() const { return previous_; }
    [[nodiscard]] const std::optional<std::filesystem::path>& path() const { return path_; }

    // The backends the graphics layer may use: the chosen one, and OpenGL
    // unless it failed.
    [[nodiscard]] std::vector<Backend> allowed_backends() const;

    // Marks the start as shown: "trying" none, saved when it had one.
    void record_success();

private:
    Record record_;
    std::optional<std::filesystem::path> path_;
    Backend chosen_ = Backend::Gl;
    std::optional<Backend> previous_;
};

}  // namespace velmora::gpu
