// Storage for components: blocks of one size class are carved from shared slabs, so the
// components a scene creates one after another lie next to each other in memory and the
// frame loop's pass over them reads memory in order instead of jumping across the heap.
#pragma once

#include <cstddef>

namespace brisko::component_pool {

/// A block of at least size bytes, aligned for any ordinary type.
void* Allocate(std::size_t size);
/// Returns a block from Allocate(size) with the same size.
void Release(void* p, std::size_t size) noexcept;

}  // namespace brisko::component_pool
