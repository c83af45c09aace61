#pragma once
// A vector of doubles whose storage starts on a 64-byte boundary (a cache line, and
// the width of an AVX-512 register), for scratch arrays that vector loops walk in
// blocks: the loops' speed then no longer depends on where the allocator happened to
// put them. The values and the order of every operation stay what they are.
//
// Threading: as std::vector.

#include <cstddef>
#include <new>
#include <vector>

namespace core {

template <class T>
struct CacheLineAllocator {
  using value_type = T;
  static constexpr std::align_val_t kAlignment{64};

  CacheLineAllocator() = default;
  template <class U>
  CacheLineAllocator(const CacheLineAllocator<U>&) noexcept {}

  T* allocate(std::size_t n) { return static_cast<T*>(::operator new(n * sizeof(T), kAlignment)); }
  void deallocate(T* p, std::size_t) noexcept { ::operator delete(p, kAlignment); }

  template <class U>
  bool operator==(const CacheLineAllocator<U>&) const noexcept { return true; }
  template <class U>
  bool operator!=(const CacheLineAllocator<U>&) const noexcept { return false; }
};

using AlignedDoubles = std::vector<double, CacheLineAllocator<double>>;

}  // namespace core
