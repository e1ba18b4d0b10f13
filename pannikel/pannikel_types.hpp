#pragma once
// The module's types, one row per type index. Their names, string ids, icon ids and flag words
// are said here only; the module's routing and string table are made from this list.
#include "kpl/support/effect_module.hpp"
#include "kpl/support/plug_hdr.hpp"

namespace kpl::pannikel {

// The implementations, each in its *_type.cpp.
const TypeOps& FadeType();
const TypeOps& WipeType();
const TypeOps& MixType();
const TypeOps& BlueScreenType();
const TypeOps& TitleType();

inline constexpr uint32_t kTwoClipVideo =
    pifEffect | pifLength | pifDialog | pifAtEnd | pifTwoClips | pifWrite | pifVideo;

inline constexpr EffectTypeRow kTypeList[] = {
    // name, name string, first icon, piFlags, implementation
    {"Fade", 1, 10,
     pifEffect | pifFormat | pifLength | pifDialog | kPlacementBits | pifWrite | pifAudio |
         pifVideo,
     FadeType},
    {"Wipe", 2, 20, kTwoClipVideo, WipeType},
    {"Mix", 3, 30,
     pifEffect | pifFormat | pifLength | pifAtStart | pifTwoClips | pifWrite | pifAudio, MixType},
    {"Blue-Screen", 4, 40, kTwoClipVideo, BlueScreenType},
    {"Title", 5, 50,
     pifEffect | pifLength | pifDialog | pifAtEnd | pifOneClip | pifWrite | pifVideo, TitleType},
};

}  // namespace kpl::pannikel
