// Run-time library services the component uses: the keyed collection and
// picture loading from icon resources.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/types.h"

namespace host {

// An ordered collection whose items may carry a unique string key. Keys are
// compared exactly.
template <class T>
class KeyedCollection : public virtual Object {
 public:
  void Add(std::string key, T item) {
    if (!key.empty() && Contains(key))
      throw Error(kInvalidArg, "Collection.Add", "Key is already associated with an element of this collection");
    entries_.emplace_back(std::move(key), std::move(item));
  }
  std::int32_t Count() const { return static_cast<std::int32_t>(entries_.size()); }
  bool Contains(std::string_view key) const { return Find(key) != nullptr; }
  const T& Item(std::string_view key) const {
    const T* found = Find(key);
    if (!found) throw Error(kInvalidArg, "Collection.Item", "Invalid procedure call or argument");
    return *found;
  }
  // 0-based position, insertion order.
  const std::string& KeyAt(std::int32_t index) const { return At(index).first; }
  const T& ItemAt(std::int32_t index) const { return At(index).second; }

 private:
  const std::pair<std::string, T>& At(std::int32_t index) const {
    if (index < 0 || index >= Count())
      throw Error(kInvalidArg, "Collection.Item", "Invalid procedure call or argument");
    return entries_[static_cast<std::size_t>(index)];
  }
  const T* Find(std::string_view key) const {
    for (const auto& [k, v] : entries_)
      if (!k.empty() && k == key) return &v;
    return nullptr;
  }

  std::vector<std::pair<std::string, T>> entries_;
};

// A picture: pixels as rows from top to bottom, 3 bytes (blue, green, red)
// per pixel for 24 bits per pixel.
struct Picture : public virtual Object {
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::int32_t bits_per_pixel = 0;
  std::vector<std::uint8_t> pixels;
};
using PicturePtr = std::shared_ptr<Picture>;

// Loads the first image of an icon resource (.ico layout: directory, then a
// 24-bit device-independent bitmap with its AND mask). A missing or damaged
// resource raises the run-time library's error.
inline PicturePtr LoadIconPicture(const std::uint8_t* data, std::size_t size) {
  auto fail = [] { return Error(kFail, "LoadPicture", "Invalid picture"); };
  auto u16 = [&](std::size_t at) -> std::uint32_t {
    if (at + 2 > size) throw fail();
    return static_cast<std::uint32_t>(data[at] | (data[at + 1] << 8));
  };
  auto u32 = [&](std::size_t at) -> std::uint32_t { return u16(at) | (u16(at + 2) << 16); };
  if (data == nullptr || size < 6 || u16(0) != 0 || u16(2) != 1 || u16(4) < 1) throw fail();
  const std::size_t bytes = u32(6 + 8);
  const std::size_t offset = u32(6 + 12);
  if (offset > size || bytes > size - offset) throw fail();
  const std::size_t dib = offset;
  if (u32(dib) < 40) throw fail();
  const auto width = static_cast<std::int32_t>(u32(dib + 4));
  const auto height = static_cast<std::int32_t>(u32(dib + 8)) / 2;  // XOR and AND halves
  const auto bpp = static_cast<std::int32_t>(u16(dib + 14));
  if (width <= 0 || height <= 0 || bpp != 24 || u32(dib + 16) != 0) throw fail();
  const std::size_t stride = (static_cast<std::size_t>(width) * 3 + 3) & ~std::size_t{3};
  const std::size_t pixels = dib + u32(dib);
  if (pixels + stride * static_cast<std::size_t>(height) > offset + bytes) throw fail();
  auto picture = std::make_shared<Picture>();
  picture->width = width;
  picture->height = height;
  picture->bits_per_pixel = bpp;
  picture->pixels.resize(static_cast<std::size_t>(width) * 3 * static_cast<std::size_t>(height));
  for (std::int32_t row = 0; row < height; ++row) {  // stored bottom-up
    const std::uint8_t* src = data + pixels + stride * static_cast<std::size_t>(height - 1 - row);
    std::memcpy(picture->pixels.data() + static_cast<std::size_t>(row) * width * 3, src,
                static_cast<std::size_t>(width) * 3);
  }
  return picture;
}

// A text resource of "key=value" lines (version record, string table, class
// table), split at the first '='. Lines without '=' are skipped.
using ResourceRecord = std::vector<std::pair<std::string, std::string>>;

inline ResourceRecord ParseResourceRecord(std::string_view text) {
  ResourceRecord record;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const std::size_t eq = line.find('=');
    if (eq != std::string_view::npos)
      record.emplace_back(std::string(line.substr(0, eq)), std::string(line.substr(eq + 1)));
  }
  return record;
}

inline const std::string* FindInRecord(const ResourceRecord& record, std::string_view key) {
  for (const auto& [k, v] : record)
    if (k == key) return &v;
  return nullptr;
}

}  // namespace host
