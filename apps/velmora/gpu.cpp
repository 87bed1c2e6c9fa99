#include "apps/velmora/gpu.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <system_error>

#include "base/atomic_file.hpp"
#include "base/json/keys.hpp"
#include "base/json/parse.hpp"
#include "base/json/record.hpp"
#include "base/log.hpp"
#include "base/utf8.hpp"

namespace velmora::gpu {
namespace {

constexpr std::string_view kGpuTarget = "velmora::gpu";
constexpr std::array<Backend, 1> kLinuxCandidates{Backend::Gl};

bool contains_backend(std::span<const Backend> list, Backend backend) {
    return std::find(list.begin(), list.end(), backend) != list.end();
}

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        return lower(x) == lower(y);
    });
}

Record read_record_file(const std::optional<std::filesystem::path>& path) {
    if (!path) return {};
    std::ifstream in(*path, std::ios::binary);
    if (!in) return {};
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return {};
    auto record = read_record(text);
    return record ? std::move(*record) : Record{};
}

}  // namespace

std::string_view display_name(Backend backend) {
    switch (backend) {
        case Backend::Dx12: return "DirectX 12";
        case Backend::Vulkan: return "Vulkan";
        case Backend::Metal: return "Metal";
        case Backend::Gl: return "OpenGL";
    }
    return "OpenGL";
}

std::string_view debug_name(Backend backend) {
    switch (backend) {
        case Backend::Dx12: return "Dx12";
        case Backend::Vulkan: return "Vulkan";
        case Backend::Metal: return "Metal";
        case Backend::Gl: return "Gl";
    }
    return "Gl";
}

std::string debug_list(std::span<const Backend> backends) {
    std::string out = "[";
    for (std::size_t i = 0; i < backends.size(); ++i) {
        if (i > 0) out += ", ";
        out += debug_name(backends[i]);
    }
    return out + "]";
}

std::span<const Backend> platform_candidates() { return kLinuxCandidates; }

bool override_names_backend(std::string_view value) {
    std::size_t start = 0;
    while (start <= value.size()) {
        std::size_t comma = value.find(',', start);
        if (comma == std::string_view::npos) comma = value.size();
        const std::string_view name = base::utf8::trim_white_space(value.substr(start, comma - start));
        if (equals_ignoring_ascii_case(name, "gl") || equals_ignoring_ascii_case(name, "opengl")) return true;
        start = comma + 1;
    }
    return false;
}

std::expected<Record, std::string> read_record(std::string_view text) {
    auto value = base::json::parse(text);
    if (!value) return std::unexpected(value.error().text());
    if (auto repeated = base::json::first_repeated_key(text, {"version", "trying", "failed"}))
        return std::unexpected(fmt::format("duplicate field `{}`", *repeated));
    auto record = base::json::read<Record>(*value);
    if (!record) return std::unexpected(record.error().text());
    return std::move(*record);
}

std::string record_text(const Record& record) {
    auto text = base::json::write_pretty(record);  // texts and backends only: cannot fail
    return text ? std::move(*text) : std::string("{}");
}

std::expected<void, std::string> write(const std::filesystem::path& path, const Record& record) {
    std::error_code error;
    if (path.has_parent_path()) {
        std::filesystem::create_directories(path.parent_path(), error);
        if (error) return std::unexpected(fmt::format("{}: {}", path.string(), error.message()));
    }
    // Replaced in one step: a start killed while writing (the very case the record is for) leaves the old
    // record or the new one, never a torn file.
    if (auto written = base::atomic::write_atomic(path, record_text(record)); !written)
        return std::unexpected(written.error().text_for(path.string()));
    return {};
}

std::optional<Startup> Startup::begin(const std::optional<std::filesystem::path>& path, std::string_view version) {
    const std::string variable(kOverrideVariable);
    return begin_with(path, version, std::getenv(variable.c_str()), platform_candidates());
}

std::optional<Startup> Startup::begin_with(const std::optional<std::filesystem::path>& path,
                                           std::string_view version, const char* override_value,
                                           std::span<const Backend> candidates) {
    if (override_value != nullptr && override_names_backend(override_value)) {
        base::log::info(kGpuTarget, "graphics: {} is set, so the graphics layer picks the backend; the start-up "
                        "fallback is off", kOverrideVariable);
        return std::nullopt;
    }
    Record old = read_record_file(path);
    std::vector<Backend> failed;
    std::optional<Backend> trying;
    if (old.version == version) {
        trying = old.trying;
        for (Backend backend : old.failed)
            if (contains_backend(candidates, backend)) failed.push_back(backend);
    }
    if (trying && !contains_backend(failed, *trying)) failed.push_back(*trying);
    if (std::all_of(candidates.begin(), candidates.end(),
                    [&](Backend candidate) { return contains_backend(failed, candidate); }))
        failed.clear();
    Backend chosen = candidates.empty() ? Backend::Gl : candidates.front();
    for (Backend candidate : candidates) {
        if (!contains_backend(failed, candidate)) {
            chosen = candidate;
            break;
        }
    }

    Startup guard;
    guard.path_ = path;
    guard.chosen_ = chosen;
    if (trying && *trying != chosen) guard.previous_ = trying;
    guard.record_ = Record{std::string(version), chosen, failed};
    if (path) {
        if (auto written = write(*path, guard.record_); !written)
            base::log::warn(kGpuTarget, "graphics: {}", written.error());
    }
    if (guard.previous_) {
        base::log::warn(kGpuTarget, "graphics: the last start with {} never showed a frame; trying {} (failed so far: {})",
                        display_name(*guard.previous_), display_name(chosen), debug_list(failed));
    } else {
        base::log::info(kGpuTarget, "graphics: {} ({} overrides)", display_name(chosen), kOverrideVariable);
    }
    return guard;
}

void Startup::save() const {
    if (!path_) return;
    if (auto written = write(*path_, record_); !written) base::log::warn(kGpuTarget, "graphics: {}", written.error());
}

std::vector<Backend> Startup::allowed_backends() const {
    std::vector<Backend> allowed{chosen_};
    if (chosen_ != Backend::Gl && !contains_backend(record_.failed, Backend::Gl)) allowed.push_back(Backend::Gl);
    return allowed;
}

void Startup::record_success() {
    if (!record_.trying) return;
    record_.trying.reset();
    save();
}

}  // namespace velmora::gpu
