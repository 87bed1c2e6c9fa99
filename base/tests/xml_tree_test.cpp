#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/xml/tree.hpp"

namespace {

using base::xml::El;
using base::xml::Node;
using base::xml::Text;
using base::xml::TreeBuilder;

std::vector<std::string> texts_of(const El& el) {
    std::vector<std::string> out;
    for (const Node& node : el.children)
        if (const std::string* text = node.text()) out.push_back(*text);
    return out;
}

TEST(XmlTreeBuilder, BuildsNestedTreesAndStartsAfresh) {
    TreeBuilder builder;
    EXPECT_FALSE(builder.inside());
    EXPECT_FALSE(builder.close());
    builder.open(El("r"));
    builder.add_merged_text("a");
    builder.add_merged_text("");
    builder.add_merged_text("b");
    builder.open(El("c"));
    // A text opening an element's children never joins the parent's text.
    builder.add_merged_text("x");
    ASSERT_TRUE(builder.close());
    builder.add_merged_text("y");
    builder.add(std::string("z"));
    builder.add(std::string());
    EXPECT_TRUE(builder.inside());
    ASSERT_TRUE(builder.close());
    builder.add(El("second"));
    const auto root = builder.take();
    ASSERT_TRUE(root);
    EXPECT_EQ(root->name, "r");
    EXPECT_EQ(texts_of(*root), (std::vector<std::string>{"ab", "y", "z", ""}));
    ASSERT_NE(root->child("c"), nullptr);
    EXPECT_EQ(texts_of(*root->child("c")), std::vector<std::string>{"x"});
    EXPECT_EQ(root->text_content(), "abxyz");
    EXPECT_FALSE(builder.take());
    EXPECT_FALSE(builder.inside());
}

// Both package formats build and keep trees through this code, so the depth a
// reader allows is never bounded by the machine stack here: building, copying,
// comparing, collecting text and destroying are iterative (writing, which
// indents by depth, is shown on a shallower tree by the IDML tests).
TEST(XmlTreeBuilder, DeepTreesNeverUseTheMachineStack) {
    constexpr int kLevels = 200'000;
    TreeBuilder builder;
    for (int i = 0; i < kLevels; ++i) builder.open(El(i == 0 ? "r" : "a"));
    builder.add_merged_text("leaf");
    for (int i = 0; i < kLevels; ++i) ASSERT_TRUE(builder.close());
    const auto root = builder.take();
    ASSERT_TRUE(root);
    El copy = *root;
    EXPECT_EQ(copy, *root);
    EXPECT_EQ(copy.text_content(), "leaf");
    copy = El("r");
    EXPECT_NE(copy, *root);
}

TEST(XmlTree, QueriesByLocalName) {
    El root("w:p");
    root.push(El("w:r"));
    El jc("w:jc");
    jc.set("val", "center");
    root.push(std::move(jc));
    root.push(El("b"));
    root.children.emplace_back(Text{"t"});
    EXPECT_EQ(root.local(), "p");
    EXPECT_NE(root.child("r"), nullptr);
    EXPECT_EQ(root.child("w:r"), nullptr);
    EXPECT_EQ(root.find_all("jc").size(), 1u);
    EXPECT_EQ(root.val("jc"), "center");
    EXPECT_EQ(root.val("b"), "true");
    EXPECT_EQ(root.val("u"), std::nullopt);
    EXPECT_EQ(root.cloned_elements().size(), 3u);
}

}  // namespace
