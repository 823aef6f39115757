#include "core/small_block_heap.hpp"

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace qv {

bool SmallBlockHeap::_reserve() {
    if (_refused) return false;
#if defined(__linux__)
    // Address space only: a page is backed when a block on it is first written.
    void* const range = _range_bytes < 4096 ? MAP_FAILED
                                            : ::mmap(nullptr, _range_bytes, PROT_READ | PROT_WRITE,
                                                     MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (range != MAP_FAILED) {
        _mapped = reinterpret_cast<std::uintptr_t>(range);
        // Blocks start 8 bytes past a 16-byte boundary, so that what follows
        // each head is aligned to 16; every block is a multiple of 16.
        _first = _mapped + HEAD;
        _top = _first;
        _end = _mapped + _range_bytes;
        return true;
    }
#endif
    _refused = true;
    return false;
}

void SmallBlockHeap::unmap() {
#if defined(__linux__)
    if (_mapped != 0) ::munmap(reinterpret_cast<void*>(_mapped), _range_bytes);
#endif
    _mapped = _first = _top = _end = 0;
    for (FreeBlock*& list : _free) list = nullptr;
}

}  // namespace qv
