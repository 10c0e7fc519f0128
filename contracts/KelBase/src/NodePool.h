// The pool that nodes are allocated from: size classes in steps of 8 bytes
// up to kLargest, carved from 2 MB slabs asked to be backed by huge pages. Freed
// blocks are kept for reuse by the same class, never returned to the system.
// Any thread may allocate and free; each class takes an uncontended atomic
// per call.
#ifndef KELBASE_NODEPOOL_H
#define KELBASE_NODEPOOL_H

#include <cstddef>

namespace KelBase::NodePool {

// The largest size served from the pool; larger ones go to ::operator new.
constexpr std::size_t kLargest = 256;

// `size` bytes, aligned as an object of that size needs (to 16 when `size`
// is a multiple of 16, else to 8); throws std::bad_alloc when out of memory.
void* Allocate(std::size_t size);
// Frees what Allocate gave for the same `size`; memory that did not come from
// the pool (made while it was off, or by ::operator new) goes back there.
void Free(void* p, std::size_t size) noexcept;

}  // namespace KelBase::NodePool

#endif
