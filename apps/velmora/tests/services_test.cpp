#include <gtest/gtest.h>
#include <sys/stat.h>

#include "apps/velmora/services.hpp"
#include "apps/velmora/tests/helpers.hpp"

namespace {

TEST(ShellServicesTest, FiltersByKind) {
    const auto place = velmora::picker_filters("place");
    ASSERT_EQ(place.size(), 4u);
    EXPECT_EQ(place[0].name, "Graphics and text");
    EXPECT_EQ(place[0].extensions.size(), 28u);
    EXPECT_NE(std::find(place[0].extensions.begin(), place[0].extensions.end(), "velmora"), place[0].extensions.end());
    EXPECT_EQ(place[3], (velmora::FileFilter{"Video and sound", {"mp4", "m4v", "mov", "webm", "mp3", "m4a", "wav", "ogg"}}));
    const auto documents = velmora::picker_filters("open");
    EXPECT_EQ(documents.size(), 3u);
    for (const char* kind : {"Place", "", "anything"}) EXPECT_EQ(velmora::picker_filters(kind), documents) << kind;
    EXPECT_EQ(velmora::picker_filters("icc"), (std::vector<velmora::FileFilter>{{"ICC profile", {"icc", "icm"}}}));

    EXPECT_EQ(velmora::zenity_open_arguments(velmora::picker_filters("script")),
              (std::vector<std::string>{"zenity", "--file-selection", "--file-filter=Script | *.vmscript *.txt *.json"}));
    EXPECT_EQ(velmora::zenity_save_arguments("a b; rm -rf x.velmora").back(), "--filename=a b; rm -rf x.velmora");
}

TEST(ShellServicesTest, APathThatIsNotUtf8IsRefused) {
    EXPECT_EQ(velmora::usable_picked_path("/home/a/\xc3\xa9t\xc3\xa9.velmora"), "/home/a/\xc3\xa9t\xc3\xa9.velmora");
    auto refused = velmora::usable_picked_path("/home/a/\xe9t\xe9.velmora");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "The chosen file was not used: its path is not valid UTF-8");
}

TEST(ShellServicesTest, PickersAnswerNothingWhileControlTrafficIsServed) {
    auto link = std::make_shared<velmora_ui::ServiceLink>();
    const auto record = velmora::services(link);
    link->serving_control = true;
    EXPECT_EQ(record.pick_file("place"), std::nullopt);
    link->serving_control = false;
    link->control_input = true;
    EXPECT_EQ(record.pick_save_path("a.velmora"), std::nullopt);
}

TEST(ShellServicesTest, ReadsAndReplacesFiles) {
    shell_test::TempFolder folder;
    const auto record = velmora::services(std::make_shared<velmora_ui::ServiceLink>());
    const std::string missing = (folder.path() / "missing").string();
    EXPECT_EQ(record.read_file(missing).error(), "No such file or directory (os error 2)");

    const std::string target = (folder.path() / "out.txt").string();
    ASSERT_TRUE(record.write_file(target, "one"));
    EXPECT_EQ(*record.read_file(target), "one");
    if (::geteuid() != 0) {  // root writes anywhere
        ::chmod(folder.path().c_str(), 0555);
        EXPECT_FALSE(record.write_file(target, "two"));
        ::chmod(folder.path().c_str(), 0755);
        EXPECT_EQ(*record.read_file(target), "one");
    }
    EXPECT_EQ(record.clipboard_text(), std::nullopt);  // no window system here
}

}  // namespace
