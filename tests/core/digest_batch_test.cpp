#include "core/digest_batch.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/digest.hpp"
#include "tests/support/portable_lane_kernels.hpp"

namespace qv {
namespace {

// Texts of every length around the padding edges (55, 56, 64 bytes) and far
// longer, cut into pieces that sometimes hold a whole block, sometimes end
// inside one, and sometimes are empty.
struct Case {
    const char* what;
    std::vector<std::size_t> lengths;
};

std::string text_of(std::size_t length, std::size_t seed) {
    std::string text(length, '\0');
    std::uint32_t x = 2463534242u + static_cast<std::uint32_t>(seed) * 2654435761u;
    for (char& c : text) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = static_cast<char>(x & 0xFFu);
    }
    return text;
}

// The digests of `texts` the given way.
std::vector<std::string> hashed(const std::vector<DigestBatch::Pieces>& texts, const PortableLaneKernels::Way& way) {
    if (way.kernel == nullptr) return DigestBatch::sha256_hex(texts, DigestBatch::Lanes::ONE_BY_ONE);
    return DigestBatch::sha256_hex(texts, *way.kernel);
}

DigestBatch::Pieces cut(const std::string& text, std::size_t seed) {
    static const std::size_t SIZES[] = {0, 1, 63, 64, 65, 7, 128, 200, 3, 0, 1000, 64};
    DigestBatch::Pieces pieces;
    std::size_t at = 0;
    for (std::size_t k = seed; at < text.size(); ++k) {
        const std::size_t n = std::min(SIZES[k % std::size(SIZES)], text.size() - at);
        pieces.push_back(std::string_view(text).substr(at, n));
        at += n;
    }
    if (seed % 3 == 0) pieces.push_back({});
    return pieces;
}

TEST(DigestBatch, EveryTextHasTheDigestOfItsJoinedPieces) {
    std::vector<std::size_t> edges;
    for (std::size_t n = 0; n <= 130; ++n) edges.push_back(n);
    std::vector<std::size_t> uneven;  // lanes that finish far apart and refill
    for (std::size_t i = 0; i < 40; ++i) uneven.push_back((i * 7919) % 5000 + (i % 5 == 0 ? 70000 : 0));
    const std::vector<Case> cases = {
        {"none", {}},
        {"one", {1000}},
        {"fewer than the lanes take", {10, 20, 30, 40, 50, 60, 70}},
        {"just enough for the lanes", {0, 1, 55, 56, 63, 64, 119, 128}},
        {"sixteen of one length", std::vector<std::size_t>(16, 4096)},
        {"seventeen", std::vector<std::size_t>(17, 777)},
        {"every length about the padding edges", edges},
        {"uneven lengths", uneven},
    };
    for (const Case& c : cases) {
        std::vector<std::string> texts;
        for (std::size_t i = 0; i < c.lengths.size(); ++i) texts.push_back(text_of(c.lengths[i], i));
        std::vector<DigestBatch::Pieces> pieces;
        for (std::size_t i = 0; i < texts.size(); ++i) pieces.push_back(cut(texts[i], i));
        for (const PortableLaneKernels::Way& way : PortableLaneKernels::every_way()) {
            const std::vector<std::string> hashes = hashed(pieces, way);
            ASSERT_EQ(hashes.size(), texts.size()) << c.what;
            for (std::size_t i = 0; i < texts.size(); ++i) {
                ASSERT_EQ(hashes[i], Digest::sha256_hex(texts[i])) << c.what << ", " << way.name << ", text " << i;
            }
        }
    }
}

// Texts as the state hashes give them: a head, one shared long text cut at
// each one's own length, and a tail, so that every lane holds long runs of
// blocks in place that end at different passes, and lanes refill mid-run.
TEST(DigestBatch, LongPiecesSharedByManyTexts) {
    const std::string shared = text_of(300 * 1024, 99);
    std::vector<std::string> heads;
    std::vector<std::string> tails;
    std::vector<DigestBatch::Pieces> pieces;
    std::vector<std::string> joined;
    for (std::size_t i = 0; i < 37; ++i) {
        heads.push_back(text_of(3000 + (i * 389) % 4000, i));
        tails.push_back(text_of(9000 + (i * 613) % 7000, i + 100));
    }
    for (std::size_t i = 0; i < heads.size(); ++i) {
        const std::string_view log = std::string_view(shared).substr(0, (i * 104729) % shared.size());
        pieces.push_back({heads[i], "[", log, "]", tails[i]});
        joined.push_back(heads[i] + "[" + std::string(log) + "]" + tails[i]);
    }
    for (const PortableLaneKernels::Way& way : PortableLaneKernels::every_way()) {
        const std::vector<std::string> hashes = hashed(pieces, way);
        ASSERT_EQ(hashes.size(), joined.size());
        for (std::size_t i = 0; i < joined.size(); ++i) {
            EXPECT_EQ(hashes[i], Digest::sha256_hex(joined[i])) << way.name << ", text " << i;
        }
    }
}

// Texts that start as the one before them: the later one goes on from the
// state of the earlier one at the end of their shared whole blocks. Shared
// starts short of, at and past a block's edge, of a few bytes and of many
// blocks, all of one text or of both, cut into pieces that end inside the
// shared start at other places in each text or lie in the same memory; and
// the pair among texts longer or shorter than it, or among few, so that it
// meets the lanes early, late or after they have stopped.
TEST(DigestBatch, TextsThatStartAsTheOneBeforeAnswerTheirOwnDigests) {
    constexpr std::size_t LONG = 64 * 200;
    struct Case {
        const char* what;
        std::size_t first;   // the earlier text's length
        std::size_t second;  // the later text's
        std::size_t shared;  // the bytes they start alike with
    };
    const std::vector<Case> cases = {
        {"nothing", 5000, 5000, 0},
        {"63 bytes", 5000, 5000, 63},
        {"64 bytes", 5000, 5000, 64},
        {"65 bytes", 5000, 5000, 65},
        {"many blocks and 63 bytes", 30000, 30000, LONG + 63},
        {"many blocks exactly", 30000, 30000, LONG},
        {"many blocks and 1 byte", 30000, 30000, LONG + 1},
        {"all of the earlier, which is shorter", LONG + 17, 30000, LONG + 17},
        {"all of the later, which is shorter", 30000, LONG + 5, LONG + 5},
        {"all of both, whole blocks", LONG, LONG, LONG},
        {"all of both", LONG + 40, LONG + 40, LONG + 40},
    };
    struct Company {
        const char* what;
        std::size_t texts;
        std::size_t length;
        bool whole;  // each in one piece, as the lanes run through by pointer steps
    };
    const std::vector<Company> companies = {{"among longer texts", 14, 60000, false},
                                            {"among longer texts in one piece each", 14, 60000, true},
                                            {"among shorter texts", 14, 700, false},
                                            {"among few", 7, 3000, true}};
    const std::string base = text_of(40000, 7);
    for (const Case& c : cases) {
        // The earlier text is `base`'s start; the later one leaves it at `shared`.
        const std::string first = base.substr(0, c.first);
        std::string second = base.substr(0, c.shared) + text_of(c.second - c.shared, 8);
        if (c.shared < c.second && c.shared < c.first && second[c.shared] == first[c.shared]) second[c.shared] ^= 1;
        ASSERT_EQ(second.size(), c.second);
        // A third like the second: a text that starts from another's state lends
    // its own start to none.
        const std::string third = second.substr(0, c.second - 1) + "!";
        for (const bool same_memory : {false, true}) {
            for (const Company& company : companies) {
                SCOPED_TRACE(std::string(c.what) + ", " + company.what + (same_memory ? ", one memory" : ""));
                std::vector<std::string> joined;
                for (std::size_t i = 0; i < company.texts; ++i) joined.push_back(text_of(company.length + i * 91, 50 + i));
                std::vector<DigestBatch::Pieces> pieces;
                for (std::size_t i = 0; i < company.texts; ++i) {
                    pieces.push_back(company.whole ? DigestBatch::Pieces{joined[i]} : cut(joined[i], i));
                }
                const std::size_t pair_at = company.texts / 2;
                joined.insert(joined.begin() + static_cast<std::ptrdiff_t>(pair_at), {first, second, third});
                DigestBatch::Pieces first_pieces = cut(first, 1);
                DigestBatch::Pieces second_pieces = cut(second, 4);
                if (same_memory) {
                    // Long pieces, which the lanes run through by pointer steps.
                    const std::size_t in_first = std::min(c.shared, c.first);
                    first_pieces = {std::string_view(first).substr(0, in_first / 2),
                                    std::string_view(first).substr(in_first / 2)};
                    second_pieces = {std::string_view(first).substr(0, in_first / 2),
                                     std::string_view(first).substr(in_first / 2, in_first - in_first / 2),
                                     std::string_view(second).substr(in_first)};
                }
                pieces.insert(pieces.begin() + static_cast<std::ptrdiff_t>(pair_at),
                              {first_pieces, second_pieces,
                               company.whole ? DigestBatch::Pieces{third} : cut(third, 2)});
                for (const PortableLaneKernels::Way& way : PortableLaneKernels::every_way()) {
                    const std::vector<std::string> hashes = hashed(pieces, way);
                    ASSERT_EQ(hashes.size(), joined.size());
                    for (std::size_t i = 0; i < joined.size(); ++i) {
                        ASSERT_EQ(hashes[i], Digest::sha256_hex(joined[i])) << way.name << ", text " << i;
                    }
                }
            }
        }
    }
}

TEST(DigestBatch, KnownDigests) {
    // Golden: the standard's own examples; these never change.
    const std::string abc = "abc";
    const std::vector<DigestBatch::Pieces> texts(12, DigestBatch::Pieces{std::string_view(abc).substr(0, 1),
                                                                         std::string_view(abc).substr(1)});
    for (const std::string& hash : DigestBatch::sha256_hex(texts)) {
        EXPECT_EQ(hash, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    }
    EXPECT_EQ(DigestBatch::sha256_hex({{}}).at(0), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

// A lane kernel that spoils one word of lane 5 after every pass: the batch
// tests above see it, so they do run the lanes and their scheduling.
void spoiled_sixteen(std::uint32_t* words, const unsigned char* const* blocks, std::size_t passes,
                     const std::size_t* step) {
    PortableLaneKernels::sixteen().compress(words, blocks, passes, step);
    words[16 * 3 + 5] ^= 1u;
}

TEST(DigestBatch, ASpoiledLaneIsSeen) {
    const DigestBatch::LaneKernel spoiled{"spoiled", 16, spoiled_sixteen, false};
    std::vector<std::string> texts;
    std::vector<DigestBatch::Pieces> pieces;
    for (std::size_t i = 0; i < 16; ++i) texts.push_back(text_of(5000 + 64 * i, i));
    for (const std::string& text : texts) pieces.push_back({text});
    const std::vector<std::string> hashes = DigestBatch::sha256_hex(pieces, spoiled);
    std::size_t wrong = 0;
    for (std::size_t i = 0; i < texts.size(); ++i) wrong += hashes[i] != Digest::sha256_hex(texts[i]) ? 1 : 0;
    EXPECT_GE(wrong, 1u);
}

// WHERE_AVAILABLE takes the kernel a test chose, and none means one by one.
TEST(DigestBatch, TheChosenKernelIsTaken) {
    {
        const PortableLaneKernels::Using portable(&PortableLaneKernels::eight());
        EXPECT_EQ(DigestBatch::lane_kernel(), &PortableLaneKernels::eight());
        EXPECT_TRUE(DigestBatch::side_by_side_available());
    }
    {
        const PortableLaneKernels::Using none(nullptr);
        EXPECT_FALSE(DigestBatch::side_by_side_available());
    }
    const DigestBatch::LaneKernel* own = DigestBatch::lane_kernel();
    EXPECT_TRUE(own == nullptr || own == DigestBatch::processor_kernel(DigestBatch::Kernel::SIXTEEN_LANES) ||
                own == DigestBatch::processor_kernel(DigestBatch::Kernel::SHA_STREAMS) ||
                own == DigestBatch::processor_kernel(DigestBatch::Kernel::EIGHT_LANES));
}

}  // namespace
}  // namespace qv
