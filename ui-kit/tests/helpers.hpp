// Shared by the kit's tests: a Dear ImGui context without a window, with the
// interface faces installed, and the system's Arabic face when it has one.
#pragma once

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "fonts/embedded.hpp"
#include "ui-kit/fonts.hpp"
#include "ui-kit/stacks.hpp"
#include "ui-kit/text.hpp"

namespace kit_test {

using namespace velmora_ui::kit;

inline std::span<const std::uint8_t> embedded(std::string_view family, std::string_view style) {
    for (const auto& file : velmora_fonts::embedded::document_files())
        if (file.family == family && file.style == style) return file.bytes;
    return {};
}

// The bytes of a system face of Debian's Noto packages ("NotoSansArabic-Regular.ttf"), when installed.
inline std::shared_ptr<std::vector<std::uint8_t>> noto_face_bytes(const std::string& file) {
    for (const std::string folder : {"/usr/share/fonts/truetype/noto/", "/usr/share/fonts/opentype/noto/"}) {
        std::ifstream in(folder + file, std::ios::binary);
        if (!in) continue;
        auto bytes = std::make_shared<std::vector<std::uint8_t>>(std::istreambuf_iterator<char>(in),
                                                                 std::istreambuf_iterator<char>());
        if (!bytes->empty()) return bytes;
    }
    return nullptr;
}

inline std::shared_ptr<std::vector<std::uint8_t>> arabic_face_bytes() { return noto_face_bytes("NotoSansArabic-Regular.ttf"); }

// A face's bytes as font data that holds a share of them.
inline FontData shared_face(const std::shared_ptr<std::vector<std::uint8_t>>& bytes) {
    FontData face;
    face.blob.owner = bytes;
    face.blob.bytes = *bytes;
    return face;
}

// "ui" in the proportional family; "arabic" = the Arabic face (when given), then "ui".
inline FontDefinitions test_definitions(const std::shared_ptr<std::vector<std::uint8_t>>& arabic = nullptr) {
    FontDefinitions definitions = FontDefinitions::defaults();
    FontData ui;
    ui.blob.bytes = embedded("Source Sans 3", "Regular");
    definitions.font_data["ui"] = ui;
    definitions.families[Family::proportional()].insert(definitions.families[Family::proportional()].begin(), "ui");
    std::vector<std::string> arabic_list = {"ui"};
    if (arabic) {
        definitions.font_data["system-Noto Sans Arabic"] = shared_face(arabic);
        arabic_list.insert(arabic_list.begin(), "system-Noto Sans Arabic");
    }
    definitions.families[Family::named("arabic")] = arabic_list;
    return definitions;
}

// A context of its own, made current for the test's life.
class GuiContext {
public:
    GuiContext() : previous_(ImGui::GetCurrentContext()), context_(ImGui::CreateContext()) {
        ImGui::SetCurrentContext(context_);
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.LogFilename = nullptr;
        io.DisplaySize = ImVec2(800, 600);
        io.DeltaTime = 1.0F / 60.0F;
    }
    ~GuiContext() {
        if (in_frame_) end_frame();
        ImGui::DestroyContext(context_);
        ImGui::SetCurrentContext(previous_);
    }
    GuiContext(const GuiContext&) = delete;
    GuiContext& operator=(const GuiContext&) = delete;

    [[nodiscard]] ImGuiContext* get() const { return context_; }

    // Rebuilds the atlas when due, then starts a frame.
    void begin_frame() {
        if (in_frame_) end_frame();
        prepare_frame(context_, 1.0F);
        unsigned char* pixels = nullptr;
        int w = 0;
        int h = 0;
        ImGui::GetIO().Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
        ImGui::NewFrame();
        began_ = velmora_ui::kit::stacks::depths(*context_);
        in_frame_ = true;
    }
    // Ends the frame; a frame that left the toolkit's stacks off fails the test, naming them.
    void end_frame() {
        in_frame_ = false;
        if (!context_->WithinFrameScope) return;  // the test rendered it already
        const std::string off = velmora_ui::kit::stacks::differences(began_, velmora_ui::kit::stacks::depths(*context_));
        if (!off.empty()) {
            ADD_FAILURE() << "the frame left the toolkit's stacks off: " << off << " ("
                          << velmora_ui::kit::stacks::frame_state(*context_) << ")";
            velmora_ui::kit::stacks::close_left_open(*context_);
        }
        ImGui::EndFrame();
    }

private:
    ImGuiContext* previous_;
    ImGuiContext* context_;
    bool in_frame_ = false;
    velmora_ui::kit::stacks::Depths began_;
};

inline TextFormat format_of(float size, Family family = Family::proportional()) {
    TextFormat format;
    format.font = {size, std::move(family)};
    return format;
}

}  // namespace kit_test
