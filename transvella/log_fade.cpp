/*
 * Computes and applies the four square-curve fades, on video frames or on sound blocks.
 * LogFadeStep takes the progress x from LogFadeProgress and picks soundStep or videoStep by the
 * block's pifAudio flag. videoStep reads the stored frames and has DrawLogFade subtract a
 * per-channel strength, or cross them through CrossRow. soundStep fills a zeroed block by
 * ScalePass passes at square gains. Both steps move block.counter on and leave the new handle in
 * block.result.
 */
#include "log_fade.hpp"

#include <algorithm>
#include <cstring>
#include <optional>

#include "kpl/platform/blocks.hpp"
#include "kpl/support/row_kernels.hpp"
#include "kpl/support/sample_buffer.hpp"

namespace kpl::transvella {
namespace {

// Trunc(v) of a strength formed in extended precision; at most 255 is subtracted, which is
// all a channel holds (a strength of 256 gives black as 255 does).
uint8_t strengthOf(long double v) {
  // The clamp keeps a strength of 256 from wrapping to 0 in the cast, and the cast truncates:
  // 0.75² × 255 = 143.4375 gives 143.
  return uint8_t(std::min<int32_t>(static_cast<int32_t>(v), 255));
}

// Trunc(v x v x scale), v formed in extended precision first.
uint8_t squareStrength(long double v, long double scale) {
  return strengthOf(v * v * scale);
}

bool videoStep(LogFadeBlock& block, double x) {
  // The counter is moved on before any check, so a refused step still counts as a step.
  block.counter = Advance(block.counter, 1);
  // Returns true without touching block.result.
  if (block.kind >= kLogFadeKinds) return true;  // no kind: the result stays as it was
  const InputFrame24 first(block.inputs.first);
  if (!first) return false;
  std::optional<InputFrame24> second;
  // The second input is opened only when the fade shows it, so fade in, fade out and the first
  // half of fade in/out need just one frame.
  if (LogFadeReadsSecond(block.kind, x)) {
    second.emplace(block.inputs.second);
    // A second frame that does not cover the first refuses the step.
    if (!Covers(*second, first)) return false;
  }
  OutputFrame24 out(first.width(), first.height(), FrameContents::kWrittenByCaller);
  if (!out) return false;
  DrawLogFade(out, first, second ? &*second : nullptr, block.kind, x);
  // Ownership of the frame passes to block.result.
  block.result = out.release();
  return true;
}

bool soundStep(LogFadeBlock& block, double x) {
  const WaveFormat& format = block.format;
  const int64_t bytes = SoundBlockBytes(format, block.inputs.firstSize);
  if (bytes < 0) return false;
  const bool eightBit = format.bitsPerSample == 8;
  // When passes is false no pass runs, and the result stays the zero-filled block.
  const bool passes = ScalePassFits(format) && block.kind < kLogFadeKinds && bytes > 0;
  const long double lx = x;
  // y = 2x splits fade in/out: below 1 the first clip falls, and from 1 the second rises.
  const double y = 2.0 * x;
  const bool fromSecond = block.kind == kLogCrossFade || (block.kind == kLogInOut && y >= 1.0);
  // A pass must have its input: a null buffer with samples to read is refused.
  const int32_t secondFrames = std::min(block.inputs.firstSize, block.inputs.secondSize);
  // The first input may be null only in the second half of fade in/out, the one case that does not
  // read it.
  if (passes && ((block.kind != kLogInOut || y < 1.0) && !block.inputs.first)) return false;
  if (passes && fromSecond && secondFrames > 0 && !block.inputs.second) return false;

  OwnedBlock result(GMEM_MOVEABLE | GMEM_ZEROINIT, size_t(bytes));
  if (!result) return false;
  BlockLock out(result.get());
  // The result is stored before the passes run; the lock still covers the handle until it goes out
  // of scope.
  block.result = result.release();

  auto pass = [&](const void* source, long double gain, PassMode mode) {
    if (!passes) return;
    // Samples are frames times channels, read at call time after lowerToSecond. With stereo
    // buffers of 1000 and 600 frames, the first pass covers 2000 samples and the second 1200.
    const int64_t samples = int64_t(block.inputs.firstSize) * format.channels;
    const double g = static_cast<double>(gain);  // the gain is kept as a 64-bit value
    ScalePass(source, out.get(), samples, 0, g, g, eightBit, mode);
  };
  auto lowerToSecond = [&] { block.inputs.firstSize = secondFrames; };
  switch (block.kind) {
    case kLogFadeIn:
      pass(block.inputs.first, lx * lx, PassMode::kWrite);
      break;
    case kLogFadeOut:
      pass(block.inputs.first, (1.0L - lx) * (1.0L - lx), PassMode::kWrite);
      break;
    case kLogCrossFade:
      // For a cross fade, the first clip is written at (1 − x)² and the second is added at x². At
      // x = 0.5 each gets 0.25.
      pass(block.inputs.first, (1.0L - lx) * (1.0L - lx), PassMode::kWrite);
      lowerToSecond();
      pass(block.inputs.second, lx * lx, PassMode::kAdd);
      break;
    case kLogInOut:
      // The sound switches at y ≥ 1, but the picture switches only above 1. At x = 0.5 the sound
      // takes the second clip at gain 0, while the picture takes the first at strength 255; both
      // give nothing.
      if (y >= 1.0) {
        const long double rise = y - 1.0;
        // Beyond a shorter second buffer the output is silence, which 8-bit sound holds as 128.
        if (eightBit && passes) std::memset(out.get(), 128, size_t(bytes));
        lowerToSecond();
        pass(block.inputs.second, rise * rise, PassMode::kWrite);
      } else {
        // x = 0.25 gives y = 0.5 and a gain of 0.75.
        pass(block.inputs.first, 1.0L - static_cast<long double>(y) * y, PassMode::kWrite);
      }
      break;
  }
  // Advances by the frames processed, which is the shorter length after a pass on the second
  // buffer.
  block.counter = Advance(block.counter, block.inputs.firstSize);
  return true;
}

}  // namespace

double LogFadeProgress(int32_t length, int32_t counter) {
  long double x = 0.5L;
  // A length of 10 gives 0.5 at counter 5 and 1.0 at counter 10. A negative counter is held to 0.
  if (length >= 2) x = static_cast<long double>(counter) / static_cast<long double>(length);
  double stored = static_cast<double>(x);
  if (stored > 1.0) stored = 1.0;
  if (!(stored >= 0.0)) stored = 0.0;
  return stored;
}

bool LogFadeReadsSecond(uint8_t kind, double x) {
  return kind == kLogCrossFade || (kind == kLogInOut && 2.0 * x > 1.0);
}

void DrawLogFade(OutputFrame24& out, const InputFrame24& a, const InputFrame24* b, uint8_t kind,
                 double x) {
  const long double lx = x;
  auto subtract = [&](const InputFrame24& from, uint8_t s) {
    ForEachRow(out, from,
               [&](uint8_t* o, const uint8_t* row, size_t n) { SubtractRow(o, row, n, s); });
  };
  switch (kind) {
    case kLogFadeIn:
      // The strength is (1 − x)² × 255: x = 0.5 gives 63, and x = 1 subtracts nothing.
      subtract(a, squareStrength(1.0L - lx, 255.0L));
      break;
    case kLogFadeOut:
      subtract(a, squareStrength(lx, 255.0L));
      break;
    case kLogCrossFade: {
      // A's strength rises with x while B's falls.
      const uint8_t sA = squareStrength(lx, 255.0L), sB = squareStrength(1.0L - lx, 255.0L);
      ForEachRow(out, a, *b, [&](uint8_t* o, const uint8_t* ra, const uint8_t* rb, size_t n) {
        CrossRow(o, ra, rb, n, sA, sB);
      });
      break;
    }
    case kLogInOut: {
      const double y = 2.0 * x;
      if (y > 1.0) {
        const double v = 1.0 - (y - 1.0);
        // x = 0.75 gives y = 1.5, v = 0.5, and a strength of 64.
        const uint8_t s = squareStrength(v, 256.0L);
        // The second picture is read at the first picture's size.
        ForEachRow(out, a, *b, [&](uint8_t* o, const uint8_t*, const uint8_t* rb, size_t n) {
          SubtractRow(o, rb, n, s);
        });
      } else {
        // At x = 0.5, y = 1 gives 256, which is held to 255.
        subtract(a, squareStrength(y, 256.0L));
      }
      break;
    }
  }
}

bool LogFadeStep(LogFadeBlock& block) {
  const double x = LogFadeProgress(block.length, block.counter);
  return (block.flags & pifAudio) ? soundStep(block, x) : videoStep(block, x);
}

}  // namespace kpl::transvella
