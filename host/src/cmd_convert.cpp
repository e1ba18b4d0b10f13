// kplhost convert: a picture or a sound from one file format to another through a module's
// file types, each chosen by its pattern; PNG and WAV files are read and written by kplhost
// itself.
#include <cstring>
#include <iostream>

#include "arg_parser.hpp"
#include "commands.hpp"
#include "errors.hpp"
#include "file_types.hpp"
#include "host_frame.hpp"
#include "kpl/platform/blocks.hpp"
#include "kpl/platform/memory.h"
#include "kpl/support/tessal_plug.hpp"
#include "module_types.hpp"
#include "paths.hpp"
#include "picture_files.hpp"
#include "png_io.hpp"
#include "sound_file.hpp"
#include "type_session.hpp"
#include "wav_io.hpp"

namespace kplhost {
namespace {

constexpr std::string_view kUsage = R"(Usage: kplhost convert IN OUT [--module MODULE]

Converts a picture or a sound. Each file's type is chosen by its name: the first file type
of the module whose pattern matches it reads IN or writes OUT, as a host does. Pictures:
piLocalLoadData modes 0 and 1; piLocalSetFormat, piLocalSetData and piLocalSaveData mode 0.
Sound, through a streaming type such as AIFF: piLocalLoadData mode 0, then one block of a
second (at most 1 MiB) per piLocalLoadData mode 2; piLocalSetFormat with the clip's length,
then one block per piLocalSetData and piLocalSaveData mode 2. Names ending in .png (pictures) and .wav
(sound) are read and written by kplhost itself. 'kplhost info MODULE' lists the patterns.

Options:
  --module MODULE  the module whose file types are used (default: rastunes); a path to a
                   .kpl file or a bare module name found next to kplhost
  -h, --help       show this help

Exit status: 0 done, 1 the conversion failed, 2 the command line is wrong.
)";

// --module is the only option that takes a value; help is reported by the parser as parsed.help.
constexpr OptionSpec kOptions[] = {{"module"}};

bool isPng(const std::string& path) {
  // Only the file name is matched, so dots in directory names play no part.
  return PatternMatches("*.png", std::filesystem::path(path).filename().string());
}

bool isWav(const std::string& path) {
  return PatternMatches("*.wav", std::filesystem::path(path).filename().string());
}

// Builds the pattern list for the error messages. Picture patterns follow "*.png", and patterns of
// sound types without video follow "*.wav". Only types with the given direction flag (read or
// write) and a non-empty pattern are listed.
std::string patternsOf(const std::vector<FileType>& types, uint32_t direction) {
  std::string list = "*.png";
  for (const FileType& type : types)
    if ((type.flags & kpl::pifVideo) && (type.flags & direction) && !type.pattern.empty())
      list += " " + type.pattern;
  list += " *.wav";
  for (const FileType& type : types)
    if (!(type.flags & kpl::pifVideo) && (type.flags & kpl::pifAudio) && (type.flags & direction) &&
        !type.pattern.empty())
      list += " " + type.pattern;
  return list;
}

// A sound from a WAV file or a sound type to a WAV file or a sound type.
int convertSound(const Module& module, const std::string& in, const std::optional<FileType>& reader,
                 const std::string& out, const std::optional<FileType>& writer) {
  // The whole clip is read into memory before any of it is written.
  const SoundClip clip = reader ? ReadSoundThroughModule(module, *reader, in) : ReadWav(in);
  if (writer)
    WriteSoundThroughModule(module, *writer, clip, out);
  else {
    // kplhost's own WAV writer gets its parent directory made here.
    EnsureParentDirectory(out);
    WriteWav(out, clip);
  }
  std::cout << in << " (" << (reader ? reader->name : "WAV") << ") -> " << out << " ("
            << (writer ? writer->name : "WAV") << "), " << clip.frames() << " sample frames, "
            << clip.bitsPerSample << "-bit, " << clip.channels
            << (clip.channels == 1 ? " channel, " : " channels, ") << clip.sampleRate << " Hz\n";
  return 0;
}

int convert(std::span<const std::string> args) {
  const ParsedArgs parsed = ParseArgs("convert", args, kOptions);
  if (parsed.help) {
    std::cout << kUsage;
    return 0;
  }
  if (parsed.positionals.size() != 2)
    throw UsageError("convert: name IN and OUT (see kplhost convert --help)");
  const std::string& in = parsed.positionals[0];
  const std::string& out = parsed.positionals[1];
  // The module is loaded once for the whole command and gives both the reading and the writing
  // type.
  const Module module(ResolveModulePath(parsed.value("module").value_or("rastunes")).string());
  const std::vector<FileType> types = FileTypesOf(module);

  const auto reader = PictureTypeFor(types, in, kpl::pifRead);
  const auto writer = PictureTypeFor(types, out, kpl::pifWrite);
  const auto soundReader = SoundTypeFor(types, in, kpl::pifRead);
  const auto soundWriter = SoundTypeFor(types, out, kpl::pifWrite);
  // A side counts as a picture when a picture type matches its name or the name ends in .png;
  // sound is decided the same way with .wav.
  const bool pictureIn = reader || isPng(in), pictureOut = writer || isPng(out);
  const bool soundIn = soundReader || isWav(in), soundOut = soundWriter || isWav(out);
  if (!pictureIn && !soundIn)
    throw UsageError("convert: no file type reads '" + in +
                     "' (patterns: " + patternsOf(types, kpl::pifRead) + ")");
  if (!pictureOut && !soundOut)
    throw UsageError("convert: no file type writes '" + out +
                     "' (patterns: " + patternsOf(types, kpl::pifWrite) + ")");
  // Sound is tried first, so names that both a picture type and a sound type match on both sides
  // are converted as sound.
  if (soundIn && soundOut) return convertSound(module, in, soundReader, out, soundWriter);
  // A picture on one side and a sound on the other, with no way to convert, is a command-line
  // error.
  if (!pictureIn || !pictureOut)
    throw UsageError("convert: '" + in + "' and '" + out +
                     "' are not both pictures or both sounds");

  // Pictures also go through memory whole: read in full, then written.
  const RgbImage image = reader ? ReadThroughModule(module, *reader, in) : ReadPng(in);
  if (writer)
    WriteThroughModule(module, *writer, image, out);
  else {
    EnsureParentDirectory(out);
    WritePng(out, image);
  }
  std::cout << in << " (" << (reader ? reader->name : "PNG") << ") -> " << out << " ("
            << (writer ? writer->name : "PNG") << "), " << image.width() << " x " << image.height()
            << "\n";
  return 0;
}

}  // namespace

int RunConvertCommand(std::span<const std::string> args) {
  // Only a file's refusal is turned into an exit status here; Failure and UsageError pass on to
  // the caller.
  try {
    return convert(args);
  } catch (const FileRefused& refused) {
    // The file's own reason, said as the command's.
    std::cerr << "kplhost convert: " << refused.what() << "\n";
    return kExitFailure;
  }
}

}  // namespace kplhost
