#include "ui/messages.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>

namespace velmora_ui {
namespace {

struct FileKind {
    std::string_view extension;
    std::string_view kind;
};
constexpr std::array kFileKinds{
    FileKind{".docx", "Word"},        FileKind{".doc", "Word"},       FileKind{".rtf", "RTF"},
    FileKind{".idml", "IDML"},        FileKind{".pdf", "PDF"},        FileKind{".png", "PNG"},
    FileKind{".jpg", "JPEG"},         FileKind{".jpeg", "JPEG"},      FileKind{".tif", "TIFF"},
    FileKind{".tiff", "TIFF"},        FileKind{".svg", "SVG"},        FileKind{".xlsx", "Excel"},
    FileKind{".pptx", "PowerPoint"},  FileKind{".velmora", "Ambrel Zavedu"}, FileKind{".txt", "text"},
    FileKind{".ase", "swatch exchange"}, FileKind{".csv", "CSV"},     FileKind{".epub", "EPUB"},
};

std::string lower(std::string text) {
    std::ranges::transform(text, text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

bool says(std::string_view error, std::initializer_list<std::string_view> words) {
    const std::string low = lower(std::string(error));
    return std::ranges::any_of(words, [&](std::string_view word) { return low.find(word) != std::string::npos; });
}

}  // namespace

std::optional<std::string> person_message(std::string_view name, const base::json::Value& params,
                                          std::string_view error) {
    const base::json::Value* path = params.is_object() ? params.find("path") : nullptr;
    if (path == nullptr || !path->is_string()) path = params.is_object() ? params.find("name") : nullptr;
    if (!name.starts_with("file.") || path == nullptr || !path->is_string() || path->as_string().empty())
        return std::nullopt;
    const std::filesystem::path file(path->as_string());
    const std::string shown = "\u201C" + file.filename().string() + "\u201D";
    if (says(error, {"no such file", "not found", "does not exist"}))
        return fmt::format("{} was not found: it may have been moved or renamed", shown);
    if (says(error, {"permission denied"})) return fmt::format("{} cannot be opened: permission denied", shown);
    if (says(error, {"can't read", "cannot read", "invalid zip", "damaged", "unreadable", "not a "})) {
        const std::string extension = lower(file.extension().string());
        const auto kind = std::ranges::find(kFileKinds, std::string_view(extension), &FileKind::extension);
        if (kind != kFileKinds.end())
            return fmt::format("{} is damaged or not a{} {} file", shown,
                               std::string_view("AEIOU").find(kind->kind.front()) != std::string_view::npos ? "n" : "",
                               kind->kind);
        return fmt::format("{} is damaged or of a kind that cannot be read", shown);
    }
    if (says(error, {"unsupported"})) return fmt::format("{} is of a kind that cannot be placed or opened", shown);
    return std::nullopt;
}

}  // namespace velmora_ui
