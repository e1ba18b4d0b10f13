#pragma once
// The module's file types: one row each in the type list (module.cpp), which gives every type
// its index, name and pattern and routes it to the calls of its format's family
// (single-image or streaming sound).
#include <cstdint>

#include "kpl/support/plug_hdr.hpp"
#include "kpl/support/type_routing.hpp"
#include "picture_format.hpp"

namespace kpl::rastunes {

// The index of the first type whose calls are `calls`: a call's variant counts from there.
uint32_t FirstIndexOf(const TypeOps& (*calls)());
// The module-wide name buffer of a type, filled when the module starts; null out of range.
const char* TypeNameBuffer(uint32_t index);
// The pattern of a type, such as "*.PCX".
const char* TypePattern(uint32_t index);

inline constexpr uint32_t kPictureTypeFlags = pifFile | pifFormat | pifWrite | pifRead | pifVideo;
// A sound type's flags; its instances add the reading or writing their host asks for.
inline constexpr uint32_t kSoundInstanceBits =
    pifFile | pifSoundFile | pifStream | pifFormat | pifLength | pifAudio;
inline constexpr uint32_t kSoundTypeFlags = kSoundInstanceBits | pifRead | pifWrite;

// The calls of a single-image type over its format.
template <const PictureFormat& Format>
const TypeOps& PictureType();

// The calls of the streaming AIFF types.
const TypeOps& AiffType();

}  // namespace kpl::rastunes

#include "picture_type_calls.hpp"
