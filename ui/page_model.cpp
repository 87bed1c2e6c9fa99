/*
 * Rebuilds each spread with as many blank pages as the session's document has, all of one size
 * from its settings, and copies the title.
 */
#include "ui/page_model.hpp"

namespace velmora_ui {

velmora_doc::Document page_model(const velmora_engine::Document& doc) {
    velmora_doc::Document model;
    model.title = doc.title;
    for (const velmora_engine::standin::Spread& source : *doc.spreads) {
        velmora_doc::page::Spread spread;
        for (std::size_t i = 0; i < source.pages.size(); ++i) {
            velmora_doc::page::Page page;
            page.width = doc.settings->page_width;
            page.height = doc.settings->page_height;
            // Pages stand side by side from 0: at width 600 they start at 0, 600, 1200.
            page.x = page.width * static_cast<double>(i);
            spread.pages.push_back(std::move(page));
        }
        model.spreads.push_back(base::Shared<velmora_doc::page::Spread>(std::move(spread)));
    }
    return model;
}

}  // namespace velmora_ui
