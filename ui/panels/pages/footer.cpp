// The drag payload of the Pages panel and the buttons at the right of its footer.
#include <imgui.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "base/json/value.hpp"
#include "ui/panels/panels_app.hpp"
#include "ui/state.hpp"
#include "ui/i18n/i18n.hpp"
#include "ui/icons.hpp"
#include "ui/panels/pages/pages.hpp"

namespace velmora_ui::panels::pages {

namespace {

using base::json::Array;
using base::json::Object;

// The payload's bytes: a kind byte (0 a page, 1 "[None]", 2 a named parent),
// then the page index (8 bytes) or the prefix.
enum : unsigned char { kDragPage = 0, kDragNoParent = 1, kDragParent = 2 };

// Page 5 becomes 9 bytes, a 0 and then the index in native byte order; the parent "A" becomes the
// two bytes 2 and 'A'. Any change here must be mirrored in page_drag_of.
std::vector<unsigned char> page_drag_bytes(const PageDrag& drag) {
    std::vector<unsigned char> bytes;
    if (!drag.parent) {
        bytes.resize(1 + sizeof(std::uint64_t));
        bytes[0] = kDragPage;
        std::memcpy(bytes.data() + 1, &drag.page, sizeof(std::uint64_t));
    } else if (!drag.prefix) {
        bytes.push_back(kDragNoParent);
    } else {
        // Every byte is first set to the kind, then all but the first are overwritten by the
        // prefix.
        bytes.assign(1 + drag.prefix->size(), kDragParent);
        std::copy(drag.prefix->begin(), drag.prefix->end(), bytes.begin() + 1);
    }
    return bytes;
}

// The inverse of page_drag_bytes. A null payload, one of another type, an empty one or an unknown
// kind gives no drag.
std::optional<PageDrag> page_drag_of(const ImGuiPayload* payload) {
    if (payload == nullptr || !payload->IsDataType(kPageDragType) || payload->DataSize < 1) return std::nullopt;
    const auto* bytes = static_cast<const unsigned char*>(payload->Data);
    const auto size = static_cast<std::size_t>(payload->DataSize);
    PageDrag drag;
    switch (bytes[0]) {
        case kDragPage:
            if (size != 1 + sizeof(std::uint64_t)) return std::nullopt;
            // Copied rather than cast, since the index starts at an odd offset and may be
            // misaligned.
            std::memcpy(&drag.page, bytes + 1, sizeof(std::uint64_t));
            return drag;
        case kDragNoParent:
            drag.parent = true;
            return drag;
        case kDragParent:
            drag.parent = true;
            // A lone kind byte yields an empty prefix that is still present, which keeps it
            // distinct from "[None]".
            drag.prefix = std::string(reinterpret_cast<const char*>(bytes + 1), size - 1);
            return drag;
        default:
            return std::nullopt;
    }
}

constexpr float kFooterButton = 20;
constexpr float kFooterGap = 4;

}  // namespace

// ImGui copies the bytes into its own storage, so the local vector may end with this call.
void set_page_drag(const PageDrag& drag) {
    const std::vector<unsigned char> bytes = page_drag_bytes(drag);
    ImGui::SetDragDropPayload(kPageDragType, bytes.data(), bytes.size());
}

std::optional<PageDrag> page_drag_in_flight() { return page_drag_of(ImGui::GetDragDropPayload()); }

// With no flags given, ImGui hands over the payload only in the frame of its release; while it
// merely hovers the result is empty.
std::optional<PageDrag> accept_page_drag() { return page_drag_of(ImGui::AcceptDragDropPayload(kPageDragType)); }

void footer_buttons(PanelsApp& app, const velmora_doc::Document& doc, std::uint64_t current, bool dragging) {
    // Laid out from the right edge leftwards, centred on the footer line.
    const float line_y = ImGui::GetCursorScreenPos().y;
    const float line_h = ImGui::GetFrameHeight();
    const float right = ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x;
    const float top = line_y + (line_h - kFooterButton) / 2;
    // Index 0 is the rightmost button. The left edges lie 20, 44 and 68 points from the right edge
    // for indices 0, 1 and 2.
    const auto place = [&](int index) {
        ImGui::SetCursorScreenPos(
            ImVec2(right - static_cast<float>(index + 1) * kFooterButton - static_cast<float>(index) * kFooterGap,
                   top));
    };
    const std::string_view language = app.ui.language;

    place(0);
    if (icons::button("trash", kFooterButton, false, i18n::tr(language, "Delete selected pages")).clicked)
        (void)app.run("zavedu.pages.delete", Object{{"pages", Array{current}}});

    place(1);
    const bool create = icons::button("plus", kFooterButton, dragging, i18n::tr(language, "Create new page")).clicked;
    bool dropped = false;
    // The target belongs to the last item, the plus button, so no other item may come between
    // them.
    if (ImGui::BeginDragDropTarget()) {
        if (const std::optional<PageDrag> drag = accept_page_drag()) {
            // Set for a dropped parent row too: it runs no command, but it must not count as a
            // click that inserts a page.
            dropped = true;
            if (!drag->parent) {
                if (const auto where = doc.locate_page(drag->page))
                    (void)app.run("zavedu.pages.duplicateSpread", Object{{"spread", where->first}, {"atEnd", true}});
            }
        }
        ImGui::EndDragDropTarget();
    }
    if (create && !dropped) (void)app.run("zavedu.pages.insert", Object{{"after", current}, {"count", 1}});

    place(2);
    const kit::Response size_button =
        icons::button("panel-pages", kFooterButton, false, i18n::tr(language, "Edit page size"));
    static constexpr const char* kSizePopup = "page_size_menu";
    // A press closes an open menu before the click is seen: the click then
    // only closes it, as a second click on the button should.
    const ImGuiID was_open = ImGui::GetID("page_size_was_open");
    // Press and click fall in different frames, so the popup's state at the press is kept in the
    // window's storage until the release.
    if (ImGui::IsItemActivated()) ImGui::GetStateStorage()->SetBool(was_open, ImGui::IsPopupOpen(kSizePopup));
    if (size_button.clicked && !ImGui::GetStateStorage()->GetBool(was_open)) ImGui::OpenPopup(kSizePopup);
    ImGui::SetNextWindowPos(ImVec2(size_button.rect.min_x, size_button.rect.max_y));
    if (ImGui::BeginPopup(kSizePopup)) {
        page_size_menu(app, doc, current);
        ImGui::EndPopup();
    }
    // The buttons moved the cursor about; what follows starts at the left edge, below the footer
    // line.
    ImGui::SetCursorScreenPos(ImVec2(ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMin().x, line_y + line_h));
}

}  // namespace velmora_ui::panels::pages
