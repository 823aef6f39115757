#include "core/text_fields.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "core/dict_fields.hpp"
#include "core/json_text.hpp"

namespace qv {
namespace {

// The same calls into both writers: the text must be the plain text of the
// dictionary, keys short and long (past the one-append size), first and later.
template <class Fields>
void write_record(Fields& out) {
    const std::string long_key_a = "a_" + std::string(47, 'k');  // 49 bytes
    const std::string long_key_b = "b_" + std::string(46, 'k');  // 48 bytes, the longest short key
    out.put(long_key_a, std::numeric_limits<std::int64_t>::min());
    out.put(long_key_b, true);
    out.put("c", std::int64_t{0});
    out.put("d", false);
    out.put("e" + std::string(60, 'z'), false);
    out.put("f", std::numeric_limits<std::int64_t>::max());
    out.put("g", std::string_view("text \"quoted\""));
    out.put("h", std::int64_t{-7});
}

TEST(TextFields, WritesThePlainTextOfTheDictionaryOfTheSameCalls) {
    DictFields dict;
    write_record(dict);
    std::string text;
    TextFields fields(text);
    write_record(fields);
    fields.finish();
    EXPECT_EQ(text, JsonText::plain(dict.finish()));

    // A first field with a long key, and a record with one short field.
    std::string single;
    TextFields one(single);
    one.put("x", true);
    one.finish();
    EXPECT_EQ(single, R"({"x":true})");
    std::string first_long;
    TextFields lead(first_long);
    lead.put(std::string(50, 'q'), std::int64_t{12});
    lead.put("r", std::int64_t{3});
    lead.finish();
    EXPECT_EQ(first_long, "{\"" + std::string(50, 'q') + "\":12,\"r\":3}");
}

}  // namespace
}  // namespace qv
