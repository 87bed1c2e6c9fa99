// The application bar, the document tabs and the status bar, driven through
// the panel harness.
#include <gtest/gtest.h>

#include "ui/chrome.hpp"
#include "ui/tests/panel_harness.hpp"

namespace {

using ui_test::PanelHarness;

TEST(AppBar, WithoutADocumentHomeIsSelectedAndTheTitleIsTheProducts) {
    PanelHarness h;
    EXPECT_TRUE(h.item("home").selected);
    EXPECT_EQ(h.item("title").text, "Ambrel Zavedu");
    h.click("home");
    EXPECT_EQ(h.app.ui.status, "Home");
    h.open_document();
    EXPECT_FALSE(h.item("home").selected);
    EXPECT_EQ(h.item("title").text.rfind("Ambrel Zavedu \u2014 ", 0), 0U) << h.item("title").text;
}

}  // namespace
