#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/digest.hpp"
#include "core/json_text.hpp"

#ifdef QV_WITH_MIMALLOC
#include <cstdlib>
#include <mimalloc.h>
#endif

namespace qv {
namespace {

TEST(DigestSha256Stream, PartsGiveTheDigestOfTheWholeText) {
    const std::string text = R"({"a":[1,2,"three"],"b":{"c":true}})";
    for (std::size_t cut_a = 0; cut_a <= text.size(); cut_a += 7) {
        for (std::size_t cut_b = cut_a; cut_b <= text.size(); cut_b += 5) {
            Digest::Sha256 digest;
            digest.update(std::string_view(text).substr(0, cut_a));
            digest.update(std::string_view(text).substr(cut_a, cut_b - cut_a));
            digest.update({});
            digest.update(std::string_view(text).substr(cut_b));
            ASSERT_EQ(digest.hex(), Digest::sha256_hex(text)) << cut_a << " " << cut_b;
        }
    }
    Digest::Sha256 empty;
    EXPECT_EQ(empty.hex(), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

// Pieces are gathered and hashed in blocks: long and short pieces mixed, so
// some fill the gathering exactly, some cross it and some bypass it whole.
TEST(DigestSha256Stream, PiecesAroundTheGatheringSizeGiveTheWholeDigest) {
    std::string text;
    for (int i = 0; i < 200'000; ++i) text += static_cast<char>('a' + (i * 7919) % 26);
    const std::vector<std::size_t> sizes = {1, 63, 64, 65, 4095, 16383, 16384, 16385, 40000, 3, 0, 16384};
    for (std::size_t first = 0; first < sizes.size(); ++first) {
        Digest::Sha256 digest;
        std::size_t at = 0;
        for (std::size_t k = first; at < text.size(); ++k) {
            const std::size_t n = std::min(sizes[k % sizes.size()], text.size() - at);
            digest.update(std::string_view(text).substr(at, n));
            at += n;
        }
        ASSERT_EQ(digest.hex(), Digest::sha256_hex(text)) << "starting with a piece of " << sizes[first];
    }
}

// FIPS 180-2 vectors: the padding of a message that ends inside, at and past
// the room for the length in its last block, and a long one fed in parts
// that never line up with the 64-byte blocks.
TEST(DigestSha256Stream, StandardVectorsWholeAndInParts) {
    struct Case {
        std::string text;
        const char* hex;
    };
    const std::vector<Case> cases = {
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu",
         "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
        {std::string(1'000'000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Digest::sha256_hex(c.text), c.hex) << c.text.size() << " bytes whole";
        Digest::Sha256 digest;
        for (std::size_t at = 0, step = 1; at < c.text.size(); at += step, step = step % 97 + 13) {
            digest.update(std::string_view(c.text).substr(at, step));
        }
        EXPECT_EQ(digest.hex(), c.hex) << c.text.size() << " bytes in parts";
        // The stream is finished: neither more text nor a second ask gives a digest.
        digest.update("more");
        EXPECT_EQ(digest.hex(), "");
    }
}

TEST(JsonTextParts, AppendedPiecesMatchThePlainText) {
    const Json value = Json::parse(R"({"k":["t0 \"quoted\" \\ line\nbreak", 1.5, -3, null]})");
    std::string out = "{";
    JsonText::append_string(out, "k");
    out += ':';
    JsonText::append_plain(out, value["k"]);
    out += '}';
    EXPECT_EQ(out, JsonText::plain(value));
}

#ifdef QV_WITH_MIMALLOC
// The build links mimalloc so that it serves every allocation, the C
// library's malloc and operator new alike; a link order that left the C
// library's allocator in place would lose that silently.
TEST(ProcessAllocator, MimallocServesMallocAndNew) {
    void* block = std::malloc(48);
    auto* object = new std::string(100, 'x');
    EXPECT_TRUE(mi_is_in_heap_region(block));
    EXPECT_TRUE(mi_is_in_heap_region(object));
    delete object;
    std::free(block);
}
#endif

}  // namespace
}  // namespace qv
