#include "core/text_fields.hpp"

#include <gtest/gtest.h>

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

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
    const std::string long_key_e = std::string(1, 'e').append(60, 'z');  // g++ 12 warns falsely on "e" + string
    out.put(long_key_e, false);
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

    // The opening brace, whatever the first call is (the writer turns the
    // first key's separator into it), after text already in the buffer.
    struct Opening {
        const char* what;
        void (*write)(TextFields&);
        const char* text;
    };
    const Opening openings[] = {
        {"no field", [](TextFields&) {}, "{}"},
        {"a value written in place", [](TextFields& f) { f.begin_value("a") += "[1]"; }, R"({"a":[1]})"},
        {"a string", [](TextFields& f) { f.put("a", std::string_view("s")); }, R"({"a":"s"})"},
        {"a string to escape", [](TextFields& f) { f.put("a", std::string_view("\n")); }, R"({"a":"\n"})"},
        {"a value of its own text", [](TextFields& f) { f.put_text("a", "{}"); }, R"({"a":{}})"},
        {"a dictionary", [](TextFields& f) { f.put_value("a", Json::object()); }, R"({"a":{}})"},
    };
    for (const Opening& o : openings) {
        std::string list = "[";
        TextFields record(list);
        o.write(record);
        record.finish();
        EXPECT_EQ(list, std::string("[") + o.text) << o.what;
    }
}

// Every figure is written as std::to_chars writes it: each digit count's
// first and last value, both signs, and the ends of the range.
TEST(TextFields, IntegersAreWrittenAsTheLibraryWritesThem) {
    std::vector<std::int64_t> values = {0, 1, 9, 10, 11, 99, 100, 101, -1, -2, -9, -10, -99, -100,
                                        std::numeric_limits<std::int64_t>::min(),
                                        std::numeric_limits<std::int64_t>::min() + 1,
                                        std::numeric_limits<std::int64_t>::max(),
                                        std::numeric_limits<std::int64_t>::max() - 1};
    for (std::int64_t power = 10; power <= std::numeric_limits<std::int64_t>::max() / 10; power *= 10) {
        for (const std::int64_t v : {power - 1, power, power + 1, 10 * power - 1}) {
            values.push_back(v);
            values.push_back(-v);
        }
    }
    for (const std::int64_t v : values) {
        char expected[32];
        const char* const end = std::to_chars(expected, expected + sizeof expected, v).ptr;
        std::string text;
        TextFields fields(text);
        fields.put("v", v);
        fields.finish();
        std::string want = R"({"v":)";
        want.append(expected, static_cast<std::size_t>(end - expected));
        want += '}';
        EXPECT_EQ(text, want) << v;
    }
}

// Plain strings of every length up to the copied-as-is limit and past it,
// each byte different from its neighbours, so that a short copy that moves
// a piece to the wrong place or leaves one out shows in the text.
TEST(TextFields, PlainStringsOfEveryLengthAreCopiedWhole) {
    for (std::size_t length = 0; length <= 66; ++length) {
        std::string value;
        for (std::size_t i = 0; i < length; ++i) value += static_cast<char>('A' + (i * 7) % 58 % 26 + (i % 2) * 32);
        DictFields dict;
        dict.put("s", std::string_view(value));
        dict.put("t", std::string_view(value));
        std::string text;
        TextFields fields(text);
        fields.put("s", std::string_view(value));
        fields.put("t", value);
        fields.finish();
        EXPECT_EQ(text, JsonText::plain(dict.finish())) << length;
    }
}

// Records far past the writer's own buffer, with values written in place
// between buffered fields: the text keeps the order of the calls wherever the
// buffer happens to be flushed.
TEST(TextFields, LongRecordsAndValuesWrittenInPlaceKeepTheirOrder) {
    struct Case {
        const char* what;
        std::size_t fields;
        std::size_t in_place_every;  // 0: never
    };
    const Case cases[] = {
        {"one field", 1, 0},
        {"just past one buffer of integers", 120, 0},
        {"many buffers of integers", 2000, 0},
        {"a value written in place every few fields", 600, 7},
        {"every field written in place", 50, 1},
    };
    for (const Case& c : cases) {
        DictFields dict;
        std::string text;
        TextFields fields(text);
        for (std::size_t i = 0; i < c.fields; ++i) {
            char key[32];
            std::snprintf(key, sizeof key, "k%06zu", i);
            // Every other figure about the short forms of digits and -1.
            static const std::int64_t SMALL[] = {-11, -10, -9, -2, -1, 0, 1, 9, 10, 11, 99};
            const std::int64_t value = i % 2 == 0 ? SMALL[(i / 2) % std::size(SMALL)]
                                                  : static_cast<std::int64_t>(i * 2654435761u) - (std::int64_t{1} << 31);
            if (c.in_place_every != 0 && i % c.in_place_every == 0) {
                std::string& raw = fields.begin_value(key);
                raw += '[';
                raw += std::to_string(value);
                raw += ']';
                dict.put_value(key, Json::array({value}));
            } else if (i % 5 == 3) {
                fields.put(key, i % 2 == 0);
                dict.put(key, i % 2 == 0);
            } else if (i % 3 == 1) {
                // Plain ids, ones that need escapes, UTF-8 and lengths about the plain-string limit.
                static const std::string WORDS[] = {
                    "peon", "", "w\"q", "back\\slash", "tab\there", "caf\xC3\xA9", "bad\xFF", "del\x7F",
                    std::string(64, 'p'), std::string(65, 'p'), std::string(63, 'p') + "\n"};
                const std::string& words = WORDS[i % std::size(WORDS)];
                fields.put(key, std::string_view(words));
                dict.put(key, std::string_view(words));
            } else {
                fields.put(key, value);
                dict.put(key, value);
            }
        }
        fields.finish();
        EXPECT_EQ(text, JsonText::plain(dict.finish())) << c.what;
    }
}

}  // namespace
}  // namespace qv
