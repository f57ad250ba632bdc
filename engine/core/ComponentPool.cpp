#include "engine/core/ComponentPool.h"

#include <array>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

// Under the address sanitizer every component keeps its own heap block, so a use after
// destruction is still caught.
#if defined(__SANITIZE_ADDRESS__)
#define BRISKO_COMPONENT_POOL 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define BRISKO_COMPONENT_POOL 0
#endif
#endif
#ifndef BRISKO_COMPONENT_POOL
#define BRISKO_COMPONENT_POOL 1
#endif

namespace brisko::component_pool {

namespace {

constexpr std::size_t kGrain = alignof(std::max_align_t);  // 16 on the platforms we build for
constexpr std::size_t kLargest = 1024;                     // bigger components use the heap
constexpr std::size_t kClasses = kLargest / kGrain;
constexpr std::size_t kSlabBytes = 64 * 1024;

struct FreeBlock {
    FreeBlock* next;
};

// Worlds may be built on several threads (a server and its clients in one test, load
// clients), so the pool takes a lock; creating a component is never the hot path.
struct Pool {
    std::mutex mutex;
    std::array<FreeBlock*, kClasses> free{};
    std::array<char*, kClasses> cursor{};
    std::array<char*, kClasses> end{};
    std::vector<std::unique_ptr<char[]>> slabs;
};

Pool& ThePool() {
    // Never destroyed: components of static worlds may go after the pool would.
    static Pool* pool = new Pool;
    return *pool;
}

std::size_t ClassOf(std::size_t size) { return (size + kGrain - 1) / kGrain - 1; }

}  // namespace

void* Allocate(std::size_t size) {
    if (!BRISKO_COMPONENT_POOL || size == 0 || size > kLargest) return ::operator new(size);
    const std::size_t k = ClassOf(size), block = (k + 1) * kGrain;
    Pool& p = ThePool();
    std::lock_guard lock(p.mutex);
    if (FreeBlock* b = p.free[k]) {
        p.free[k] = b->next;
        return b;
    }
    if (p.cursor[k] == nullptr || p.cursor[k] + block > p.end[k]) {
        // operator new[] of char aligns for max_align_t.
        p.slabs.emplace_back(new char[kSlabBytes]);
        p.cursor[k] = p.slabs.back().get();
        p.end[k] = p.cursor[k] + kSlabBytes;
    }
    void* out = p.cursor[k];
    p.cursor[k] += block;
    return out;
}

void Release(void* ptr, std::size_t size) noexcept {
    if (!ptr) return;
    if (!BRISKO_COMPONENT_POOL || size == 0 || size > kLargest) return ::operator delete(ptr);
    Pool& p = ThePool();
    std::lock_guard lock(p.mutex);
    auto* b = static_cast<FreeBlock*>(ptr);
    b->next = p.free[ClassOf(size)];
    p.free[ClassOf(size)] = b;
}

}  // namespace brisko::component_pool
