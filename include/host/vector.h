/*
 * Keeps its components inline in one array, which Parms::readValue fills through operator[].
 */
#pragma once
// A fixed-size vector of N components, indexed 0..N-1.

#include <cstddef>

namespace util {

template <std::size_t N, typename T>
class Vector {
 public:
  // The empty braces zero numeric components, which would otherwise start indeterminate.
  Vector() : c_{} {}
  Vector(const T& x, const T& y, const T& z) : c_{x, y, z} { static_assert(N == 3); }

  // Not range-checked: i must be below N.
  T& operator[](std::size_t i) { return c_[i]; }
  const T& operator[](std::size_t i) const { return c_[i]; }
  static constexpr std::size_t size() { return N; }

  // With floating-point T, a NaN component makes a vector unequal even to itself.
  bool operator==(const Vector& o) const {
    for (std::size_t i = 0; i < N; ++i)
      if (!(c_[i] == o.c_[i])) return false;
    return true;
  }
  bool operator!=(const Vector& o) const { return !(*this == o); }

 private:
  T c_[N];
};

}  // namespace util
