// quorv_replay_verifier: re-simulates one match replay artifact file and
// prints the verification result as one JSON line. Exit status 0 only when
// the artifact verifies, 1 when it does not, 2 for a usage error.
//
//   quorv_replay_verifier <artifact.json>    ("-" reads standard input)
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>

#include "core/json_text.hpp"
#include "meta/records/match_replay_artifact.hpp"

namespace {

using qv::Json;

// Far above the largest valid artifact, so that a stray huge file is
// refused before it is read into memory.
constexpr std::streamsize MAX_FILE_BYTES = 8 * 1024 * 1024;

void print_line(const Json& line) {
    std::fputs((qv::JsonText::plain(line) + "\n").c_str(), stdout);
    std::fflush(stdout);
}

int finish(Json result) {
    const bool verified = result.value("verified", false);
    Json line = {{"event", "replay_verification"}};
    for (auto it = result.begin(); it != result.end(); ++it) line[it.key()] = it.value();
    print_line(line);
    return verified ? 0 : 1;
}

// The text of the file, or an error id.
bool read_input(const std::string& path, std::string& text, std::string& error) {
    std::istream* in = &std::cin;
    std::ifstream file;
    if (path != "-") {
        file.open(path, std::ios::binary);
        if (!file) {
            error = "replay_file_unreadable";
            return false;
        }
        in = &file;
    }
    // Read piece by piece: room for the largest file, made up front, would
    // cost a replay of a few kilobytes the zeroing of megabytes.
    // The piece lives on the heap: the browser build's stack is small.
    std::string buffer;
    std::string piece(64 * 1024, '\0');
    const auto piece_size = static_cast<std::streamsize>(piece.size());
    while (static_cast<std::streamsize>(buffer.size()) <= MAX_FILE_BYTES) {
        in->read(piece.data(), piece_size);
        const std::streamsize got = in->gcount();
        buffer.append(piece.data(), static_cast<std::size_t>(got));
        if (got < piece_size) break;
    }
    if (in->bad()) {
        error = "replay_file_unreadable";
        return false;
    }
    if (static_cast<std::streamsize>(buffer.size()) > MAX_FILE_BYTES) {
        error = "replay_file_too_large";
        return false;
    }
    text = std::move(buffer);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 || std::string_view(argv[1]).empty()) {
        print_line({{"event", "usage_error"}, {"usage", "quorv_replay_verifier <artifact.json | ->"}});
        return 2;
    }
    std::string text;
    std::string error;
    if (!read_input(argv[1], text, error)) return finish({{"verified", false}, {"error", error}});
    const Json parsed = qv::MatchReplayArtifact::from_json(text);
    if (!parsed["valid"].get<bool>()) return finish({{"verified", false}, {"error", parsed["error"]}});
    return finish(qv::MatchReplayArtifact::verify_replay(parsed["artifact"]));
}
