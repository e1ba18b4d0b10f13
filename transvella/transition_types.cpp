// The five transitions' answers to the exports: each one's block, settings lines, name suffix
// and geometry.
#include <cstdio>

#include "geometry.hpp"
#include "kpl/support/effect_type.hpp"
#include "transition.hpp"
#include "transvella_types.hpp"

namespace kpl::transvella {
namespace {

// Only a value of exactly 1 sets reverse; any other value is stored as 0.
constexpr SettingLine<DegreeReverseBlock> kReverseLine = {
    "REVERSE", [](const DegreeReverseBlock& b) { return int32_t(b.reverse ? 1 : 0); },
    [](DegreeReverseBlock& b, int32_t v) { b.reverse = v == 1 ? 1 : 0; }};
// The column and row counts are written as given, with no range check.
constexpr SettingLine<TileBlock> kWidthLine = {"WIDTH",
                                               [](const TileBlock& b) { return b.columns; },
                                               [](TileBlock& b, int32_t v) { b.columns = v; }};
constexpr SettingLine<TileBlock> kHeightLine = {"HEIGHT", [](const TileBlock& b) { return b.rows; },
                                                [](TileBlock& b, int32_t v) { b.rows = v; }};

constexpr char kDegreeSign[] = "\xB0";  // code page 1252

// What the five share: both clips, and a step around the transition's geometry.
template <class Type, class BlockType>
struct Transition {
  using Block = BlockType;
  static constexpr bool kTwoClips = true;
  // The geometry is rebuilt from the block's settings on each step and handed to TransitionStep,
  // which decides whether it draws.
  static bool step(Block& block) { return TransitionStep(block, Type::geometry(block)); }
};

struct Push : Transition<Push, DegreeBlock> {
  static constexpr SettingLine<Block> kLines[] = {kDegreeLine<Block>};
  static int suffix(char* text, size_t room, const Block& b) {
    // snprintf returns the length the whole suffix needs, even when room cuts it: a degree of 90
    // gives " (90" followed by the degree sign and ")".
    return std::snprintf(text, room, " (%d%s)", int(b.degree), kDegreeSign);
  }
  static PushGeometry geometry(const Block& b) { return {b.degree}; }
};

struct Slide : Transition<Slide, DegreeReverseBlock> {
  static constexpr SettingLine<Block> kLines[] = {kDegreeLine<Block>, kReverseLine};
  static int suffix(char* text, size_t room, const Block& b) {
    // For Slide, a set reverse flag reads "Out" and a clear one "In".
    return std::snprintf(text, room, " %s (%d%s)", b.reverse ? "Out" : "In", int(b.degree),
                         kDegreeSign);
  }
  static SlideGeometry geometry(const Block& b) { return {b.degree, b.reverse != 0}; }
};

struct CurtainSlide : Transition<CurtainSlide, DegreeReverseBlock> {
  static constexpr SettingLine<Block> kLines[] = {kDegreeLine<Block>, kReverseLine};
  static int suffix(char* text, size_t room, const Block& b) {
    // Curtain Slide is the other way round: reverse reads "In". Any nonzero degree reads "Ver.",
    // and only 0 reads "Hor.".
    return std::snprintf(text, room, " %s (%s)", b.reverse ? "In" : "Out",
                         b.degree != 0 ? "Ver." : "Hor.");
  }
  static CurtainGeometry geometry(const Block& b) { return {b.degree, b.reverse != 0}; }
};

template <TileGeometry::Order kOrder>
struct Tiles : Transition<Tiles<kOrder>, TileBlock> {
  using Block = TileBlock;
  static constexpr SettingLine<Block> kLines[] = {kDegreeLine<Block>, kWidthLine, kHeightLine};
  static Block initial(uint32_t, uint32_t) {
    // Both tile types start with 10 by 10 tiles and every other field at zero.
    Block b{};
    b.columns = b.rows = 10;
    return b;
  }
  static int suffix(char* text, size_t room, const Block& b) {
    // A degree of 270 with 4 by 4 tiles gives " (270", the degree sign, ",4x4)".
    return std::snprintf(text, room, " (%d%s,%dx%d)", int(b.degree), kDegreeSign, int(b.columns),
                         int(b.rows));
  }
  // The template argument is the only difference between Snake Wipe and Chessboard: they share the
  // block, the settings lines and the suffix.
  static TileGeometry geometry(const Block& b) { return {kOrder, b.degree, b.columns, b.rows}; }
};

}  // namespace

// Each function returns the shared operations table that EffectType builds for one implementation;
// the type list names these functions per row.
const TypeOps& PushType() {
  return EffectType<Push>::ops;
}
const TypeOps& SlideType() {
  return EffectType<Slide>::ops;
}
const TypeOps& SnakeWipeType() {
  return EffectType<Tiles<TileGeometry::Order::kSnake>>::ops;
}
const TypeOps& CurtainSlideType() {
  return EffectType<CurtainSlide>::ops;
}
const TypeOps& ChessboardType() {
  return EffectType<Tiles<TileGeometry::Order::kChessboard>>::ops;
}

}  // namespace kpl::transvella
