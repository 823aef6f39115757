#include "engine/scene/meta_key_table.hpp"

#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

namespace qv::engine {
namespace {

struct Entry {
    std::string text;
    std::size_t hash = 0;
    std::uint32_t key = 0;
};

// An open-addressed table of entries, probed linearly. Readers go without a
// lock: slots only ever change from empty to an entry, and a grown table is
// published whole while the old one stays alive for readers still in it.
struct Table {
    explicit Table(std::size_t capacity) : mask(capacity - 1), slots(new std::atomic<const Entry*>[capacity]) {
        for (std::size_t i = 0; i < capacity; ++i) slots[i].store(nullptr, std::memory_order_relaxed);
    }
    std::size_t mask;
    std::unique_ptr<std::atomic<const Entry*>[]> slots;
};

constexpr std::size_t FIRST_CAPACITY = 1024;

// The table readers probe: null until the first name is numbered. Constant
// initialised, so a lookup pays no guard of a function's static.
constinit std::atomic<const Table*> g_current{nullptr};

// What only writers touch, under its lock: every table made and every entry
// numbered, kept for the program's life.
struct Store {
    std::mutex writing;
    std::vector<std::unique_ptr<Table>> tables;
    std::vector<std::unique_ptr<Entry>> entries;
};

Store& store() {
    static Store s;
    return s;
}

std::uint64_t word_at(const char* p) {
    std::uint64_t w = 0;
    std::memcpy(&w, p, 8);
    return w;
}

// Eight bytes a step (the last step overlapping the one before): names are
// read on every metadata lookup, and this table's hash is private to the
// process (nothing stores or compares it).
std::size_t hash_of(std::string_view name) {
    constexpr std::uint64_t MUL = 0x9e3779b97f4a7c15ull;
    const char* p = name.data();
    const std::size_t n = name.size();
    std::uint64_t h = 0xcbf29ce484222325ull ^ (n * MUL);
    if (n >= 8) {
        for (std::size_t i = 0; i + 8 < n; i += 8) {
            h = (h ^ word_at(p + i)) * MUL;
            h ^= h >> 29;
        }
        h = (h ^ word_at(p + n - 8)) * MUL;
    } else {
        std::uint64_t w = 0;
        for (std::size_t i = 0; i < n; ++i) w = (w << 8) | static_cast<unsigned char>(p[i]);
        h = (h ^ w) * MUL;
    }
    h ^= h >> 32;
    return static_cast<std::size_t>(h);
}

bool same_text(const std::string& a, std::string_view b) {
    const std::size_t n = b.size();
    if (a.size() != n) return false;
    if (n == 0) return true;
    if (n < 8) return std::memcmp(a.data(), b.data(), n) == 0;
    for (std::size_t i = 0; i + 8 < n; i += 8) {
        if (word_at(a.data() + i) != word_at(b.data() + i)) return false;
    }
    return word_at(a.data() + n - 8) == word_at(b.data() + n - 8);
}

const Entry* probe(const Table& t, std::string_view name, std::size_t hash) {
    for (std::size_t i = hash & t.mask;; i = (i + 1) & t.mask) {
        const Entry* e = t.slots[i].load(std::memory_order_acquire);
        if (e == nullptr) return nullptr;
        if (e->hash == hash && same_text(e->text, name)) return e;
    }
}

void place(Table& t, const Entry* e) {
    std::size_t i = e->hash & t.mask;
    while (t.slots[i].load(std::memory_order_relaxed) != nullptr) i = (i + 1) & t.mask;
    t.slots[i].store(e, std::memory_order_release);
}

}  // namespace

std::uint32_t MetaKeyTable::find(std::string_view name) {
    const Table* t = g_current.load(std::memory_order_acquire);
    const Entry* e = t != nullptr ? probe(*t, name, hash_of(name)) : nullptr;
    return e != nullptr ? e->key : NONE;
}

std::uint32_t MetaKeyTable::intern(std::string_view name) {
    const std::size_t hash = hash_of(name);
    if (const Table* t = g_current.load(std::memory_order_acquire)) {
        if (const Entry* e = probe(*t, name, hash)) return e->key;
    }
    Store& s = store();
    const std::lock_guard<std::mutex> lock(s.writing);
    if (s.tables.empty()) {
        s.tables.push_back(std::make_unique<Table>(FIRST_CAPACITY));
        g_current.store(s.tables.back().get(), std::memory_order_release);
    }
    Table* t = s.tables.back().get();
    if (const Entry* e = probe(*t, name, hash)) return e->key;
    auto entry = std::make_unique<Entry>();
    entry->text = std::string(name);
    entry->hash = hash;
    entry->key = static_cast<std::uint32_t>(s.entries.size());
    const Entry* added = entry.get();
    s.entries.push_back(std::move(entry));
    // At most half full, so that probes stay short and always end.
    if (s.entries.size() * 2 > t->mask + 1) {
        auto grown = std::make_unique<Table>((t->mask + 1) * 2);
        for (const auto& e : s.entries) place(*grown, e.get());
        s.tables.push_back(std::move(grown));
        g_current.store(s.tables.back().get(), std::memory_order_release);
    } else {
        place(*t, added);
    }
    return added->key;
}

std::string MetaKeyTable::name(std::uint32_t key) {
    Store& s = store();
    const std::lock_guard<std::mutex> lock(s.writing);
    return key < s.entries.size() ? s.entries[key]->text : std::string();
}

std::size_t MetaKeyTable::size() {
    Store& s = store();
    const std::lock_guard<std::mutex> lock(s.writing);
    return s.entries.size();
}

}  // namespace qv::engine
