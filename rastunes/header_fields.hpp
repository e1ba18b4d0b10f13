#pragma once
// One description of a header serves reading and writing it. A header struct names its size,
// byte order and fields:
//
//   struct H {
//     static constexpr size_t kBytes = ...;
//     static constexpr bool kBigEndian = ...;
//     uint16_t width;  // ...
//     template <class Self, class Field>
//     static void Describe(Self& h, Field field) { field(12, h.width); ... }
//   };
//
// and ReadFields / WriteFields walk that one list: each field at its offset, in its width.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "kpl/files/byte_order.hpp"
#include "picture_io.hpp"

namespace kpl::rastunes {

template <class Header>
Header ReadFields(const uint8_t* raw) {
  Header h{};
  Header::Describe(h, [raw](size_t at, auto& field) {
    using F = std::remove_cvref_t<decltype(field)>;
    const uint8_t* p = raw + at;
    if constexpr (std::is_array_v<F>)
      std::memcpy(field, p, sizeof field);
    else if constexpr (sizeof(F) == 1)
      field = F(p[0]);
    else if constexpr (sizeof(F) == 2)
      field = F(Header::kBigEndian ? bytes::Be16(p) : bytes::Le16(p));
    else
      field = F(Header::kBigEndian ? bytes::Be32(p) : bytes::Le32(p));
  });
  return h;
}

// Writes every described field; bytes no field covers are left as they are.
template <class Header>
void WriteFields(const Header& header, uint8_t* raw) {
  Header::Describe(header, [raw](size_t at, const auto& field) {
    using F = std::remove_cvref_t<decltype(field)>;
    uint8_t* p = raw + at;
    if constexpr (std::is_array_v<F>)
      std::memcpy(p, field, sizeof field);
    else if constexpr (sizeof(F) == 1)
      p[0] = uint8_t(field);
    else if constexpr (sizeof(F) == 2)
      Header::kBigEndian ? bytes::PutBe16(p, field) : bytes::PutLe16(p, field);
    else
      Header::kBigEndian ? bytes::PutBe32(p, uint32_t(field)) : bytes::PutLe32(p, uint32_t(field));
  });
}

// Writes the header's bytes first in a file: the fields described, zeros between them.
template <class Header>
void WriteHeader(BufferedWriter& out, const Header& header) {
  uint8_t raw[Header::kBytes] = {};
  WriteFields(header, raw);
  out.write(raw, sizeof raw);
}

}  // namespace kpl::rastunes
