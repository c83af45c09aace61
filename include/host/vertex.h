#pragma once
// Reference-counted shared handle to a graph vertex's content.
//
// Copies of a handle share one content record (the data, a count and an id); the
// last handle to go frees it. Counts are plain ints: handles are not thread-safe.

#include <cstddef>
#include <utility>

namespace graph {

// Id given to the next vertex created anywhere in the process. After INT_MAX it
// wraps to INT_MIN (ids are then no longer unique, but counting goes on defined).
extern int vertex_counter;

template <typename T>
class Vertex {
 public:
  // A new vertex: value-initialised content, count 1, the next process-wide id.
  // The increment is made in unsigned arithmetic, so it wraps instead of overflowing;
  // the compilers used convert the result back modulo 2^32.
  Vertex() : c_(new Content{T(), 1, vertex_counter}) {
    vertex_counter = static_cast<int>(static_cast<unsigned int>(vertex_counter) + 1u);
  }
  // An empty handle, sharing nothing.
  explicit Vertex(std::nullptr_t) {}

  Vertex(const Vertex& o) : c_(o.c_) { acquire(); }
  Vertex(Vertex&& o) noexcept : c_(std::exchange(o.c_, nullptr)) {}
  Vertex& operator=(Vertex o) noexcept {
    std::swap(c_, o.c_);
    return *this;
  }
  ~Vertex() { release(); }

  T* operator->() const { return &c_->data; }
  T& operator*() const { return c_->data; }

  bool isNull() const { return c_ == nullptr; }
  int id() const { return c_ ? c_->id : -1; }
  // Number of handles sharing this content; 0 for an empty handle.
  int count() const { return c_ ? c_->count : 0; }

  bool operator==(const Vertex& o) const { return c_ == o.c_; }
  bool operator!=(const Vertex& o) const { return c_ != o.c_; }

 private:
  struct Content {
    T data;
    int count;
    int id;
  };

  void acquire() {
    if (c_) ++c_->count;
  }
  void release() {
    if (c_ && --c_->count == 0) delete c_;
    c_ = nullptr;
  }

  Content* c_ = nullptr;
};

}  // namespace graph
