// The settings text form: values come back exactly, and a value can neither
// end early nor add a key.
#include <gtest/gtest.h>

#include "ui/app/settings_file.hpp"

namespace qv {
namespace {

// Builds settings in memory, writes them as text and parses them back, then holds the writer to an
// exact layout and the parser to refusing a bad text as a whole. The awkward values include one
// that imitates a section with its own "master" key; the real one is set to 80, so a leak would
// show as 0.
TEST(SettingsFile, TextValuesRoundTripExactlyWhateverTheyHold) {
    // The explicit length of 8 keeps the zero byte and what follows; taken from the literal alone,
    // the string would end after "nul".
    const std::vector<std::string> values = {"plain", "with \"quotes\"", "back\\slash\\", "two\nlines\n[audio]\nmaster=0",
                                             "tab\tand\rreturn", std::string("nul\0byte", 8), ""};
    SettingsFile file;
    for (std::size_t i = 0; i < values.size(); ++i) file.set("gameplay", "key_" + std::to_string(i), values[i]);
    file.set("audio", "master", 80);
    const std::string text = file.text();
    const auto back = SettingsFile::parse(text);
    ASSERT_TRUE(back.has_value());
    for (std::size_t i = 0; i < values.size(); ++i) {
        const Json* value = back->find("gameplay", "key_" + std::to_string(i));
        ASSERT_NE(value, nullptr) << i;
        EXPECT_EQ(value->get<std::string>(), values[i]) << i;
    }
    EXPECT_EQ(*back->find("audio", "master"), 80);
    EXPECT_EQ(back->text(), text);
}

TEST(SettingsFile, LayoutIsSectionBlankLineKeysBlankLine) {
    SettingsFile file;
    file.set("audio", "master", 80);
    file.set("privacy", "anonymous_analytics", true);
    file.set("interface", "mode", "production");
    EXPECT_EQ(file.text(), "[audio]\n\nmaster=80\n\n[privacy]\n\nanonymous_analytics=true\n\n[interface]\n\nmode=\"production\"\n");
}

TEST(SettingsFile, MalformedTextsAreRefused) {
    // Each text has one flaw, such as a key before any section or characters after a closing
    // quote.
    for (const char* text : {"master=80\n", "[audio\nmaster=1\n", "[audio]\nmaster\n", "[audio]\nmaster=\"open\n",
                             "[audio]\nmaster=\"a\"b\"\n", "[audio]\nmaster=12x\n", "[audio]\nmaster=\n",
                             "[a b]\nk=1\n", "[audio]\nbad key=1\n"}) {
        EXPECT_FALSE(SettingsFile::parse(text).has_value()) << text;
    }
    // Comment lines and CRLF line ends are accepted. The negative number comes back as written,
    // since clamping is left to the application object.
    const auto ok = SettingsFile::parse("; comment\n[audio]\r\n\r\nmaster=-3\r\n");
    ASSERT_TRUE(ok.has_value());
    EXPECT_EQ(*ok->find("audio", "master"), -3);
}

}  // namespace
}  // namespace qv
