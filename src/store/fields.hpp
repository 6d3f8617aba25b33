#pragma once
// Field descriptors and record views. Every record type lists its fields once, as constants of
// these descriptor types; views read and write a field through its descriptor.

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "bytes.hpp"
#include "text.hpp"

namespace tarn {

template <typename T>
struct Scalar {
  using value_type = T;
  std::size_t offset;
  static constexpr std::size_t width = sizeof(T);
  constexpr std::size_t end() const { return offset + width; }
};

template <typename T, std::size_t N>
struct Array {
  using value_type = T;
  std::size_t offset;
  static constexpr std::size_t count = N;
  static constexpr std::size_t width = sizeof(T) * N;
  constexpr std::size_t end() const { return offset + width; }
};

// A zero-terminated UTF-16 name field of `units` code units.
struct Text {
  std::size_t offset;
  std::size_t units = kNameUnits;
  constexpr std::size_t width() const { return units * 2; }
  constexpr std::size_t end() const { return offset + width(); }
};

// A block of raw bytes (copies of other records, reserved areas).
struct Blob {
  std::size_t offset;
  std::size_t width;
  constexpr std::size_t end() const { return offset + width; }
};

// Read access to a byte range that holds a record.
class ConstView {
 public:
  constexpr ConstView() = default;
  constexpr explicit ConstView(ConstBytes bytes) : bytes_(bytes) {}

  template <typename T>
  T get(Scalar<T> f) const {
    assert(f.end() <= bytes_.size());
    return load_le<T>(bytes_.data() + f.offset);
  }
  template <typename T, std::size_t N>
  T get(Array<T, N> f, std::size_t i) const {
    assert(i < N && f.end() <= bytes_.size());
    return load_le<T>(bytes_.data() + f.offset + i * sizeof(T));
  }
  std::u16string get(Text f) const {
    assert(f.end() <= bytes_.size());
    return read_name_field(bytes_.subspan(f.offset, f.width()));
  }
  ConstBytes bytes(Blob f) const { return bytes_.subspan(f.offset, f.width); }
  ConstBytes bytes() const { return bytes_; }
  ConstView sub(std::size_t offset, std::size_t size) const { return ConstView(bytes_.subspan(offset, size)); }

 protected:
  ConstBytes bytes_;
};

// Read and write access to a byte range that holds a record.
class View {
 public:
  constexpr View() = default;
  constexpr explicit View(Bytes bytes) : bytes_(bytes) {}
  operator ConstView() const { return ConstView(ConstBytes(bytes_)); }  // NOLINT: views convert freely

  template <typename T>
  T get(Scalar<T> f) const { return ConstView(*this).get(f); }
  template <typename T, std::size_t N>
  T get(Array<T, N> f, std::size_t i) const { return ConstView(*this).get(f, i); }
  std::u16string get(Text f) const { return ConstView(*this).get(f); }

  template <typename T, typename V>
  void set(Scalar<T> f, V value) {
    assert(f.end() <= bytes_.size());
    store_le<T>(bytes_.data() + f.offset, static_cast<T>(value));
  }
  template <typename T, std::size_t N, typename V>
  void set(Array<T, N> f, std::size_t i, V value) {
    assert(i < N && f.end() <= bytes_.size());
    store_le<T>(bytes_.data() + f.offset + i * sizeof(T), static_cast<T>(value));
  }
  // Writes at most units-1 characters and the terminator; the units after the terminator keep
  // their old content, as the file format has always allowed.
  void set(Text f, std::u16string_view name) {
    assert(f.end() <= bytes_.size());
    write_name_field(bytes_.subspan(f.offset, f.width()), name);
  }
  Bytes bytes(Blob f) const { return bytes_.subspan(f.offset, f.width); }
  Bytes bytes() const { return bytes_; }
  View sub(std::size_t offset, std::size_t size) const { return View(bytes_.subspan(offset, size)); }

 protected:
  Bytes bytes_;
};

}  // namespace tarn
