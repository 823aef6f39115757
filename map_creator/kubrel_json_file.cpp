/*
 * Loads JSON under limits on size and nesting, turns it back into text and reads typed members out
 * of objects. read_object fetches the bytes and hands them to parse_object, which applies the
 * limits to text from memory as well. The member readers answer with a fallback instead of
 * failing, so callers need not check the kind first. No state is kept between calls.
 */
#include "map_creator/kubrel_json_file.hpp"

#include <cmath>
#include <fstream>
#include <iterator>
#include <system_error>
#include <filesystem>

namespace qv {

std::optional<OrderedJson> KubrelJsonFile::read_object(const std::string& path) {
    std::error_code ec;
    // Folders, pipes and devices are refused along with missing files, because their size says
    // nothing about what a read would deliver.
    if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;
    const auto size = std::filesystem::file_size(path, ec);
    if (ec || size > MAX_FILE_BYTES) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    // Read one byte past the limit, so a file that grew since the size check is refused too.
    std::string text;
    text.resize(MAX_FILE_BYTES + 1);
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    // Reaching the end before the buffer is full sets the fail bit too, so only bad() marks a real
    // read error; gcount() then gives the true length.
    if (in.bad()) return std::nullopt;
    text.resize(static_cast<std::size_t>(in.gcount()));
    if (text.size() > MAX_FILE_BYTES) return std::nullopt;
    return parse_object(text);
}

std::optional<OrderedJson> KubrelJsonFile::parse_object(std::string_view text) {
    if (text.size() > MAX_FILE_BYTES || JsonText::nesting_exceeds(text, MAX_DEPTH)) return std::nullopt;
    // The last argument turns exceptions off; malformed text comes back as a discarded value,
    // tested below.
    OrderedJson value = OrderedJson::parse(text.begin(), text.end(), nullptr, false);
    if (value.is_discarded() || !value.is_object()) return std::nullopt;
    return value;
}

std::string KubrelJsonFile::pretty(const OrderedJson& value) {
    // The replace handler matters here as well: by default dump throws on text that is not valid
    // UTF-8.
    return value.dump(2, ' ', false, OrderedJson::error_handler_t::replace);
}

std::string KubrelJsonFile::compact(const OrderedJson& value) {
    return value.dump(-1, ' ', false, OrderedJson::error_handler_t::replace);
}

void KubrelJsonFile::numbers_to_reals(OrderedJson& value) {
    // True for unsigned integers too. A 3 becomes 3.0, and integers beyond 2^53 may be rounded.
    if (value.is_number_integer()) {
        value = value.get<double>();
    } else if (value.is_structured()) {
        for (auto& item : value) numbers_to_reals(item);
    }
}

// Compares whole path components, so /data/maps2 does not count as inside /data/maps although the
// text begins alike. When either path cannot be resolved the answer is false.
bool KubrelJsonFile::lies_inside(const std::string& folder, const std::string& path) {
    std::error_code ec;
    const auto base = std::filesystem::weakly_canonical(std::filesystem::absolute(folder, ec), ec);
    if (ec) return false;
    const auto target = std::filesystem::weakly_canonical(std::filesystem::absolute(path, ec), ec);
    if (ec) return false;
    auto b = base.begin();
    auto t = target.begin();
    for (; b != base.end(); ++b, ++t) {
        if (t == target.end() || *b != *t) return false;
    }
    return true;
}

std::string KubrelJsonFile::text_of(const OrderedJson& object, std::string_view key, std::string_view fallback) {
    if (!object.is_object()) return std::string(fallback);
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string()) return std::string(fallback);
    return it->get<std::string>();
}

std::int64_t KubrelJsonFile::integer_of(const OrderedJson& object, std::string_view key, std::int64_t fallback) {
    if (!object.is_object()) return fallback;
    const auto it = object.find(key);
    if (it == object.end() || !it->is_number()) return fallback;
    if (it->is_number_integer()) {
        // Values above INT64_MAX are stored as unsigned and would turn negative in the conversion
        // below.
        if (it->is_number_unsigned() && it->get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)) {
            return fallback;
        }
        return it->get<std::int64_t>();
    }
    // Cuts 2.7 to 2 and -2.7 to -2; NaN and infinity pass through and are caught by the next test.
    const double d = std::trunc(it->get<double>());
    // 2^63 itself does not fit; every double below it does.
    if (!std::isfinite(d) || d >= 9223372036854775808.0 || d < -9223372036854775808.0) return fallback;
    return static_cast<std::int64_t>(d);
}

double KubrelJsonFile::real_of(const OrderedJson& object, std::string_view key, double fallback) {
    if (!object.is_object()) return fallback;
    const auto it = object.find(key);
    if (it == object.end() || !it->is_number()) return fallback;
    return it->get<double>();
}

OrderedJson KubrelJsonFile::object_of(const OrderedJson& object, std::string_view key) {
    if (object.is_object()) {
        const auto it = object.find(key);
        if (it != object.end() && it->is_object()) return *it;
    }
    return OrderedJson::object();
}

}  // namespace qv
