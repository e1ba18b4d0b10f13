/*
 * Runs one effect job against a module and hands each step's result to the caller. RunEffect nests
 * scoped objects: the type session, then an Instance that pairs piLocalInit with piLocalDone, then
 * a Processing that pairs piLocalProcessDataStart with piLocalProcessDataEnd. Because they are
 * destroyed in reverse order, processing ends before the instance is freed, and the instance is
 * freed before the session closes, even when a step throws. Settings are loaded between instance
 * creation and processing. Saved lines and the instance name are read after processing ends, while
 * the instance still exists.
 */
#include "effect_runner.hpp"

#include <cstring>

#include "errors.hpp"
#include "kpl/platform/blocks.hpp"
#include "module_types.hpp"
#include "progress.hpp"
#include "type_session.hpp"

namespace kplhost {
namespace {

// A module that answers true for every line index would keep the host reading forever.
constexpr int32_t kMaxSavedLines = 1000;

// piLocalInit .. piLocalDone.
class Instance {
 public:
  // A zero handle means the module made no instance. The constructor throws before the object
  // exists, so piLocalDone is never called with a zero handle.
  Instance(const Module& module, uint32_t type, uint32_t flags, const std::string& name)
      : module_(module), type_(type), handle_(module.piLocalInit(type, flags)) {
    if (!handle_)
      throw Failure("piLocalInit made no instance of " + name + " for flags " + HexWord(flags));
  }
  // Frees the instance with the same type it was made for.
  ~Instance() { module_.piLocalDone(type_, handle_); }
  Instance(const Instance&) = delete;
  Instance& operator=(const Instance&) = delete;

  uint32_t handle() const { return handle_; }

 private:
  // Held by reference, so the module must outlive the Instance.
  const Module& module_;
  uint32_t type_;
  uint32_t handle_;
};

// piLocalProcessDataStart .. piLocalProcessDataEnd.
class Processing {
 public:
  Processing(const Module& module, uint32_t type, uint32_t instance, const std::string& name)
      : module_(module), type_(type), instance_(instance) {
    // Throwing here leaves the object unconstructed, so a start the module refused is never paired
    // with piLocalProcessDataEnd.
    if (!module.piLocalProcessDataStart(type, instance))
      throw Failure(name + " refused to start (piLocalProcessDataStart answered false)");
  }
  ~Processing() {
    // Runs only when end() was not reached, which is the failed-run path. Its answer is ignored
    // there.
    if (!ended_) module_.piLocalProcessDataEnd(type_, instance_);
  }
  Processing(const Processing&) = delete;
  Processing& operator=(const Processing&) = delete;

  // The end of a run that went through; a failed run is ended by the destructor instead.
  void end(const std::string& name) {
    // Set before the call so the destructor never ends processing a second time, whatever the
    // module answers.
    ended_ = true;
    if (!module_.piLocalProcessDataEnd(type_, instance_))
      Warn(name + " answered false to piLocalProcessDataEnd");
  }

 private:
  const Module& module_;
  uint32_t type_;
  uint32_t instance_;
  bool ended_ = false;
};

// Asks for indexes 0, 1, 2 and so on until the module answers false. A type that saves two lines
// answers true for 0 and 1 and false for 2, which gives two lines. The zeroed buffer and strnlen
// keep each line within the buffer even if the module writes no terminator.
std::vector<std::string> savedSettings(const Module& module, uint32_t type, uint32_t instance) {
  std::vector<std::string> lines;
  for (int32_t index = 0; index < kMaxSavedLines; ++index) {
    char text[kSettingsLineBytes] = {};
    if (!module.piLocalSaveData(type, instance, index, text)) return lines;
    lines.emplace_back(text, strnlen(text, sizeof text));
  }
  Warn("the module kept answering piLocalSaveData; stopped after " +
       std::to_string(kMaxSavedLines) + " lines");
  return lines;
}

void loadLines(const Module& module, uint32_t type, uint32_t instance,
               std::span<const IndexedLine> lines) {
  for (const auto& [index, line] : lines) {
    // One byte must stay free for the terminator: a 2047-character line fits, and a 2048-character
    // line throws.
    if (line.size() >= kSettingsLineBytes)
      throw UsageError("setting line " + std::to_string(index) + " is longer than " +
                       std::to_string(kSettingsLineBytes - 1) + " characters");
    // The zeroed buffer supplies the terminator after the copy.
    char text[kSettingsLineBytes] = {};
    std::memcpy(text, line.data(), line.size());
    // A refused line only warns, and the remaining lines are still loaded.
    if (!module.piLocalLoadData(type, instance, index, text))
      Warn("the module did not accept setting line " + std::to_string(index) + " '" + line + "'");
  }
}

void loadSettings(const Module& module, const EffectJob& job, uint32_t instance,
                  const std::string& name) {
  // Indexed lines go in first. The saved lines read for key lookup therefore already reflect them,
  // and a keyed line that lands on the same index overrides them.
  loadLines(module, job.type, instance, job.indexedLines);
  if (job.keyedLines.empty()) return;
  // The new instance's own lines tell which index holds which key.
  const std::vector<std::string> saved = savedSettings(module, job.type, instance);
  // An unknown key throws UsageError here, after the indexed lines are already loaded.
  loadLines(module, job.type, instance, PlaceByKey(name, saved, job.keyedLines));
}

void runStep(const Module& module, const EffectJob& job, uint32_t instance, int32_t step,
             const std::string& name, const StepInputSource& inputs,
             const StepResultSink& results) {
  // Steps count from zero but are shown from one: step 0 of 5 reads "step 1 of 5".
  const std::string which = "step " + std::to_string(step + 1) + " of " + std::to_string(job.steps);
  // The pointers in `in` are used by piLocalSetData and must stay valid through the whole step,
  // until the sink has read the result.
  const StepInputs in = inputs(step);
  if (!module.piLocalSetData(job.type, instance, in.first, in.firstSize, in.second, in.secondSize))
    throw Failure(name + " refused the inputs of " + which + " (piLocalSetData answered false)");
  if (!module.piLocalProcessData(job.type, instance))
    throw Failure(name + " failed at " + which + " (piLocalProcessData answered false)");
  // The result block is the host's now: read it, then free it.
  const kpl::OwnedBlock result(module.piLocalGetData(job.type, instance));
  if (!result) throw Failure(name + " gave no result at " + which);
  // Declared after `result`, so the lock is released before the block is freed.
  const size_t bytes = GlobalSize(result.get());
  const kpl::BlockLock lock(result.get());
  if (!lock) throw Failure(name + " gave a result handle that is no live block at " + which);
  // A Failure from the sink is rethrown with the step as prefix, for example "step 3 of 10: ...".
  // Other exceptions pass through unchanged.
  try {
    results(step, {lock.as<const uint8_t>(), bytes});
  } catch (const Failure& failure) {
    throw Failure(which + ": " + failure.what());
  }
}

}  // namespace

// Each call the run cannot do without throws Failure. A refused length or settings line only
// warns.
EffectOutcome RunEffect(const Module& module, const EffectJob& job, const StepInputSource& inputs,
                        const StepResultSink& results) {
  const std::string name = TypeName(module, job.type);
  const TypeSession session(module, job.type);
  if (!session.started()) throw Failure("piInit refused type " + name);
  const Instance instance(module, job.type, job.instanceFlags, name);
  // Only sound jobs carry a format, and a refusal of it stops the run.
  if (job.soundFormat && !module.piLocalSetFormat(job.type, instance.handle(), &*job.soundFormat))
    throw Failure(name + " refused the sound format (piLocalSetFormat answered false)");
  if (!module.piLocalLength(job.type, instance.handle(), job.length))
    Warn(name + " did not accept the length " + std::to_string(job.length));
  loadSettings(module, job, instance.handle(), name);

  {
    // The inner scope ends processing before the saved lines and name are asked for.
    Processing processing(module, job.type, instance.handle(), name);
    ProgressBar progress(job.progressLabel, job.steps, ProgressBar::StderrIsTerminal());
    for (int32_t step = 0; step < job.steps; ++step) {
      runStep(module, job, instance.handle(), step, name, inputs, results);
      // Counts completed steps, so the bar reaches job.steps only when the last step has
      // succeeded.
      progress.update(step + 1);
    }
    // Reached only when every step succeeded. An exception skips it and the destructor ends
    // processing instead.
    processing.end(name);
  }
  EffectOutcome outcome;
  // Always job.steps here, since any failed step has thrown.
  outcome.steps = job.steps;
  // Read from the instance after processing, so the lines show the settings as they stand after
  // the run.
  outcome.savedLines = savedSettings(module, job.type, instance.handle());
  outcome.instanceName = ModuleText(module.piLocalName(job.type, instance.handle()));
  return outcome;
}

}  // namespace kplhost
