// The field text encoding of records and statements, and Base64.

#include "common/FieldEncoding.h"

#include <gtest/gtest.h>

#include "common/Base64.h"
#include "platform/CodePage.h"

namespace orvik {
namespace {

TEST(FieldEncodingTest, ForeignTextIsBase64AndComesBack) {
    std::u16string korean = u"김철수";
    std::string stored = EncodeFieldText(korean, 64);
    ASSERT_FALSE(stored.empty());
    EXPECT_EQ(stored[0], '\a');
    EXPECT_EQ(stored.substr(1), Base64Encode(CodePage::Utf16ToUtf8(korean)));
    EXPECT_EQ(DecodeFieldText(stored), korean);

    EXPECT_EQ(EncodeFieldText(u"张三", 64), "\xd5\xc5\xc8\xfd");
    EXPECT_EQ(DecodeFieldText("\xd5\xc5\xc8\xfd"), u"张三");
    // Too long for the field as Base64: GBK with "?"; never cut (the caller refuses what is too long).
    EXPECT_EQ(EncodeFieldText(u"张김", 6), "\xd5\xc5?");
    EXPECT_EQ(EncodeFieldText(u"张三张三", 6), "\xd5\xc5\xc8\xfd\xd5\xc5\xc8\xfd");
    // NUL, BEL and ACK never reach a field: a leading one would read back as the mark.
    EXPECT_EQ(EncodeFieldText(u"\aABC", 64), "?ABC");
}

TEST(FieldEncodingTest, Base64) {
    const std::pair<std::string, std::string> cases[] = {
        {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foobar", "Zm9vYmFy"}};
    for (const auto& [bytes, text] : cases) {
        EXPECT_EQ(Base64Encode(bytes), text);
        std::string back;
        EXPECT_TRUE(Base64Decode(text, back));
        EXPECT_EQ(back, bytes);
    }
    EXPECT_EQ(Base64Encode("foobarfoo", 2), "Zm9vYmFy\r\nZm9v");
    std::string out;
    EXPECT_FALSE(Base64Decode("Zm9v!", out));
    EXPECT_FALSE(Base64Decode("Z=9v", out));
    EXPECT_TRUE(Base64Decode("+ Zm9v", out));
    EXPECT_EQ(out, "foo");
}

} // namespace
} // namespace orvik
