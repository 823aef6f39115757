/*
 * Walks two JSON values in parallel and writes into the target only where they differ. Arrays
 * recurse directly in assign_changed, while objects go through merge_objects, which calls
 * assign_changed again for a key held by both sides. Names to leave alone count only at the
 * outermost object, because nested merges pass an empty list.
 */
#include "core/json_assign.hpp"

#include <cstdint>
#include <cstring>

namespace qv {
namespace {

// Compares representations, not values: 0.0 and -0.0 differ here, and a NaN matches another with
// the same bits.
bool same_bits(double a, double b) {
    std::uint64_t x = 0;
    std::uint64_t y = 0;
    std::memcpy(&x, &a, sizeof x);
    std::memcpy(&y, &b, sizeof y);
    return x == y;
}

using Names = std::initializer_list<std::string_view>;

bool named(const std::string& key, Names names) {
    for (std::string_view name : names) {
        if (key == name) return true;
    }
    return false;
}

// Both values must already be objects. With target keys a, c and source keys b, c, the walk erases
// a, inserts b before c, then assigns into c in place.
void merge_objects(Json& target, const Json& source, Names left_alone) {
    Json::object_t& out = target.get_ref<Json::object_t&>();
    const Json::object_t& in = source.get_ref<const Json::object_t&>();
    auto o = out.begin();
    auto i = in.begin();
    // Both maps hold their keys in the same order, so one walk pairs them;
    // one three-way comparison a step reads each pair of keys once.
    while (i != in.end()) {
        // An exhausted target counts as a smaller source key, so the remaining source keys are
        // added at the end.
        const int order = o == out.end() ? -1 : i->first.compare(o->first);
        if (order < 0) {
            // The new key belongs just before o; stepping past it returns to the same target
            // entry, which still awaits its pair.
            if (!named(i->first, left_alone)) o = std::next(out.emplace_hint(o, i->first, i->second));
            ++i;
        } else if (order > 0) {
            o = named(o->first, left_alone) ? std::next(o) : out.erase(o);
        } else {
            if (!named(i->first, left_alone)) JsonAssign::assign_changed(o->second, i->second);
            ++o;
            ++i;
        }
    }
    while (o != out.end()) o = named(o->first, left_alone) ? std::next(o) : out.erase(o);
}

}  // namespace

void JsonAssign::assign_changed(Json& target, const Json& source) {
    if (&target == &source) return;
    // Integer 1 and real 1.0 stop here: their types differ, so the value is replaced whole.
    if (target.type() != source.type()) {
        target = source;
        return;
    }
    switch (source.type()) {
        case Json::value_t::object:
            merge_objects(target, source, {});
            return;
        case Json::value_t::array: {
            Json::array_t& out = target.get_ref<Json::array_t&>();
            const Json::array_t& in = source.get_ref<const Json::array_t&>();
            // Cutting the surplus first keeps in[k] within range in the next loop; the last loop
            // then appends what the target lacks.
            if (out.size() > in.size()) out.resize(in.size());
            for (std::size_t k = 0; k < out.size(); ++k) assign_changed(out[k], in[k]);
            for (std::size_t k = out.size(); k < in.size(); ++k) out.push_back(in[k]);
            return;
        }
        case Json::value_t::string:
            if (target.get_ref<const std::string&>() != source.get_ref<const std::string&>()) target = source;
            return;
        case Json::value_t::number_float:
            if (!same_bits(target.get<double>(), source.get<double>())) target = source;
            return;
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned:
        case Json::value_t::boolean:
            if (target != source) target = source;
            return;
        default:
            target = source;
            return;
    }
}

void JsonAssign::assign_changed_except(Json& target, const Json& source, Names left_alone) {
    if (&target == &source) return;
    if (!source.is_object() || !target.is_object()) {
        target = source;
        return;
    }
    merge_objects(target, source, left_alone);
}

bool JsonAssign::identical(const Json& a, const Json& b) {
    if (a.type() != b.type()) return false;
    switch (a.type()) {
        case Json::value_t::object: {
            const Json::object_t& x = a.get_ref<const Json::object_t&>();
            const Json::object_t& y = b.get_ref<const Json::object_t&>();
            if (x.size() != y.size()) return false;
            // The size check above lets j advance without an end test of its own.
            for (auto i = x.begin(), j = y.begin(); i != x.end(); ++i, ++j) {
                if (i->first != j->first || !identical(i->second, j->second)) return false;
            }
            return true;
        }
        case Json::value_t::array: {
            if (a.size() != b.size()) return false;
            for (std::size_t k = 0; k < a.size(); ++k) {
                if (!identical(a[k], b[k])) return false;
            }
            return true;
        }
        case Json::value_t::number_float:
            return same_bits(a.get<double>(), b.get<double>());
        // Types are already known to match, so == cannot equate an integer with a real here.
        default:
            return a == b;
    }
}

}  // namespace qv
