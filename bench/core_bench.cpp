// Cost of the text forms and digests that every state hash goes through.
#include <benchmark/benchmark.h>

#include "core/digest.hpp"

namespace {

// Times the plain JSON text and the plain digest of one fixed document with 300 units. Each
// benchmark builds the document before its loop, so only the conversion is timed. Unit 13, for
// instance, has owner 1, x 1781 and hp 54.
qv::Json sample_document() {
    qv::Json units = qv::Json::array();
    for (int i = 0; i < 300; ++i) {
        units.push_back({{"id", i}, {"owner_id", i % 12}, {"x", i * 137}, {"y", i * 71}, {"hp", 50 + i % 9}, {"race_id", "human"}});
    }
    return {{"schema", 8}, {"tick", 1234}, {"units", units}};
}

void BM_PlainJsonText(benchmark::State& state) {
    const qv::Json doc = sample_document();
    for (auto _ : state) benchmark::DoNotOptimize(qv::JsonText::plain(doc));
}
BENCHMARK(BM_PlainJsonText);

void BM_PlainDigest(benchmark::State& state) {
    const qv::Json doc = sample_document();
    for (auto _ : state) benchmark::DoNotOptimize(qv::Digest::plain_digest(doc));
}
BENCHMARK(BM_PlainDigest);

}  // namespace
