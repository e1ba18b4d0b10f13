#pragma once
// The module's types, one row per type index. Their names, string ids, icon ids and flag words
// are said here only; the module's routing and string table are made from this list.
#include "kpl/support/effect_module.hpp"
#include "kpl/support/plug_hdr.hpp"

namespace kpl::transvella {

// The implementations: the fades in log_fade_type.cpp, the rest in transition_types.cpp.
const TypeOps& LogFadeType();
const TypeOps& PushType();
const TypeOps& SlideType();
const TypeOps& SnakeWipeType();
const TypeOps& CurtainSlideType();
const TypeOps& ChessboardType();

inline constexpr uint32_t kFade =
    pifEffect | pifFormat | pifLength | pifWrite | pifAudio | pifVideo;
inline constexpr uint32_t kTransition =
    pifEffect | pifLength | pifDialog | pifAtEnd | pifTwoClips | pifWrite | pifVideo;

inline constexpr EffectTypeRow kTypeList[] = {
    // name, name string, first icon, piFlags, implementation
    {"Log. fade in", 5, 50, kFade | pifAtStart | pifOneClip, LogFadeType},
    {"Log. fade out", 6, 60, kFade | pifAtEnd | pifOneClip, LogFadeType},
    {"Log. cross fade", 7, 70, kFade | pifAtEnd | pifTwoClips, LogFadeType},
    {"Log. fade in/fade out", 8, 80, kFade | pifAtEnd | pifTwoClips, LogFadeType},
    {"Push", 1, 1, kTransition, PushType},
    {"Slide", 1201, 1201, kTransition, SlideType},
    {"Snake Wipe", 3501, 3501, kTransition, SnakeWipeType},
    {"Curtain Slide", 1801, 1801, kTransition, CurtainSlideType},
    {"Chessboard", 3401, 3401, kTransition, ChessboardType},
};

}  // namespace kpl::transvella
