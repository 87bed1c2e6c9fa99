// The platform services of the Linux shell: file pickers (zenity, else the
// window's own picker), reading files, replacing files crash-safely and the
// clipboard's text (SDL).
#pragma once

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/services.hpp"

namespace velmora {

using FileFilter = velmora_ui::PickFilter;

// The filters the open-file picker offers for a kind, in order; a kind in no
// row gets the documents' filters, "any" and "folder" none.
std::vector<FileFilter> picker_filters(std::string_view kind);

// zenity's arguments for an open (of a folder with `folder`) or a save picker.
std::vector<std::string> zenity_open_arguments(const std::vector<FileFilter>& filters, bool folder = false);
std::vector<std::string> zenity_save_arguments(std::string_view suggested_name);

// The file's bytes, or "{system message} (os error {number})".
std::expected<std::string, std::string> read_whole_file(std::string_view path);

// Whether a web address may go to the browser: an http or https address
// (the scheme in any letter case) without control characters.
bool web_address_allowed(std::string_view url);

// Opens a web address in the system browser: xdg-open, run as a child with
// an argument list (never through a shell). Any other address is dropped
// with a warning, as is one xdg-open cannot be started for; false then.
bool open_web_address(std::string_view url);

// The record of services handed to the application object. Its pickers
// are shown beside the window (zenity, else the window's own picker), none
// while the link says control traffic is being served; they leave their
// notices there.
velmora_ui::Services services(std::shared_ptr<velmora_ui::ServiceLink> link);

}  // namespace velmora
