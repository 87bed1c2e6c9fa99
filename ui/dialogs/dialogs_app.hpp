// The application as the dialogs see it: the parts of it the dialogs read and
// write, and what they ask of the rest of the interface. The dialogs never need
// to know the rest of the application.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/json/value.hpp"
#include "ui/dialogs/dialog.hpp"
#include "ui/font_names.hpp"
#include "ui/services.hpp"

namespace velmora_engine {
class Session;
}

namespace velmora_ui {
struct UiState;
}
namespace velmora_ui::canvas {
class CanvasApp;
}
namespace velmora_ui::panels {
struct SelInfo;
}

namespace velmora_ui::dialogs {

// The parts of the application the dialogs read and write.
struct DialogsParts {
    velmora_engine::Session& session;
    UiState& ui;
    // The open modal dialog.
    std::optional<Dialog>& dialog;
    // The PDF file picked for the Place PDF dialog, until it is confirmed or cancelled.
    std::optional<PendingPdfImport>& pending_pdf_import;
    // The same application as the canvas sees it: the page in view, and going to a page.
    canvas::CanvasApp& canvas_app;
};

class DialogsApp : public DialogsParts {
public:
    using Outcome = std::expected<base::json::Value, std::string>;
    // The work a chosen path starts, on the UI thread.
    using Chosen = std::function<Outcome(DialogsApp& app, const std::string& path)>;
    // What fills a field of the dialog that asked for a file, with the path chosen.
    using Fill = std::function<void(DialogsApp& app, Dialog& dialog, const std::string& path)>;
    // What is done with the text of an export that failed once it had its path.
    using Refused = std::function<void(DialogsApp& app, const std::string& error)>;

    DialogsApp(const DialogsApp&) = delete;
    DialogsApp& operator=(const DialogsApp&) = delete;

    // A UI action or an engine command, as the application runs them.
    virtual std::expected<base::json::Value, std::string> run(std::string_view name, base::json::Value params) = 0;
    // A text about to be shown in the window, in the window's words.
    [[nodiscard]] virtual std::string shown(std::string_view text) const = 0;
    // A file command ("file.open", "file.place", ...), its failure shown as an alert.
    virtual std::expected<base::json::Value, std::string> open_file(std::string_view name,
                                                                    const base::json::Value& params,
                                                                    bool beside = true) = 0;
    // "file.place" with "loadCursor": true.
    virtual std::expected<base::json::Value, std::string> place_file(base::json::Value params) = 0;

    // What the dialogs ask of the rest of the interface: the file pickers (whether there is one, a save
    // picker, a picker for a field of the dialog `working`, and the window's own picker drawn over the
    // dialog: whether it was), the exports, prints and opens that run on workers (none when the command
    // has no such road), the answers of the dialogs that other parts asked (a task's stop, the quit's
    // question, a PDF import), the font menu's families and the selection's summary.
    [[nodiscard]] virtual bool can_pick(bool save) const = 0;
    virtual Outcome ask_save(std::string_view suggested, Chosen chosen) = 0;
    virtual void ask_for_dialog(Dialog& working, const PickAsk& ask, Fill fill) = 0;
    virtual bool draw_picker_over_dialog() = 0;
    virtual Outcome export_pdf(const base::json::Value& params, Refused refused) = 0;
    virtual std::optional<Outcome> export_in_background(std::string_view command, const base::json::Value& params,
                                                        Refused refused) = 0;
    virtual std::optional<Outcome> print_beside(const base::json::Value& params) = 0;
    // A file command that opens an IDML package, run on a worker (`alerts`: its failure shows as an alert too).
    virtual std::optional<Outcome> open_package_beside(std::string_view name, const base::json::Value& params,
                                                       bool alerts) = 0;
    virtual Outcome confirm_stop(const Dialog& dialog) = 0;
    virtual Outcome confirm_quit_dialog(const Dialog& dialog) = 0;
    virtual Outcome confirm_pdf_import(std::uint64_t page, std::string_view box) = 0;
    // Makes the document `target` active again for a place it was picked for; why it could not.
    virtual std::expected<void, std::string> activate_place_target(std::uint64_t target) = 0;
    virtual Outcome run_update_links(const base::json::Value& params) = 0;
    // The families the font menus offer, in menu order.
    [[nodiscard]] virtual panels::FontMenuModel font_menu() = 0;
    [[nodiscard]] virtual std::optional<panels::SelInfo> sel_info() const = 0;

protected:
    explicit DialogsApp(const DialogsParts& parts) : DialogsParts(parts) {}
    ~DialogsApp() = default;
};

}  // namespace velmora_ui::dialogs
