// A recording is a whole game: a script whose header says how the game
// started, so that it replays as the same game anywhere. The header is lines
// of the form `#: FIELD ...` before the first input line (older programs and
// people read them as comments):
//
//   #: format 1
//   #: program 0.1.0
//   #: language de                  (or en: the language of the game's texts)
//   #: options none                 (or any of no-mouse no-joystick autopilot)
//   #: level 1 SHA256               (each of the six, as the game read it; none
//   #: level 1 data BASE64           when it did not open; its bytes follow when
//                                    it is not the shipped one)
//   #: table HEX                    (l.dat's bytes as the game started, or none)
//
// and its last line `#: end TIME exit CODE` is the game's final moment: `exit`
// when the game ended by itself, `stopped` when it was ended from outside (the
// window closed, a signal, a time limit), and a replay stops there. Nothing
// in it names the player's machine: no paths, no user names.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "hosts/common/shipped_levels.h"
#include "platform/clock.h"

namespace platform {
class Machine;
struct MachineConfig;
}  // namespace platform

namespace hosts {

// The newest format this program reads and the one it writes.
constexpr int kRecordingFormat = 1;
// l.dat is 60 bytes; a table of more than this is not kept whole.
constexpr std::size_t kLargestRecordedTable = 4096;

using LevelSet = std::array<std::optional<std::string>, kLevelFiles>;

// How a recorded game started.
struct RecordingStart {
  int format = kRecordingFormat;
  std::string program;               // the version that recorded it
  std::string language = "de";       // the code of a language this program knows
  LevelSet levels;                   // as the game read them; none where one did not open
  std::optional<std::string> table;  // l.dat as it was, or none
  bool noMouse = false;
  bool noJoystick = false;
  bool autopilot = false;
};

// The recording's header as it stands in the file: each level by its digest
// ("" for none) and, where given, its bytes.
struct RecordingHeader {
  RecordingStart start;  // levels: only the embedded ones
  std::array<std::string, kLevelFiles> digests;
};

struct RecordingEnd {
  platform::Nanos time = 0;
  int code = 0;
  bool stopped = false;  // ended from outside, not by the game
  bool operator==(const RecordingEnd&) const = default;
};

// The header's lines for `start`; a level that is `shipped`'s is named by its
// digest alone.
std::string FormatRecordingHeader(const RecordingStart& start,
                                  const std::array<std::string_view, kLevelFiles>& shipped);
std::string FormatRecordingEnd(const RecordingEnd& end);

// Reads a header field by field, as the script's lines come.
class RecordingHeaderReader {
 public:
  // The words after "#:" of one header line. False with a short `error`
  // (what is wrong, without file and line) for a field this program does not
  // know, a field given twice, or a format newer than it reads.
  bool Field(std::string_view rest, std::string& error);
  // After the header: false with `error` naming the first field it lacks.
  bool Complete(std::string& error) const;
  bool started() const { return sawFormat_; }
  const RecordingHeader& header() const { return header_; }

 private:
  RecordingHeader header_;
  bool sawFormat_ = false;
  bool sawProgram_ = false, sawLanguage_ = false, sawOptions_ = false, sawTable_ = false;
  std::array<bool, kLevelFiles> sawLevel_{};
};

// The words after "#:" of the line `#: end TIME exit|stopped CODE`.
bool ParseRecordingEnd(std::string_view rest, RecordingEnd& end, std::string& error);

// The start of the game a header describes: its levels from the recording
// itself or, by their digest, from `shipped`. False with `error` when a
// level is neither, or its bytes are not what its digest says.
bool ResolveRecordingStart(const RecordingHeader& header,
                           const std::array<std::string_view, kLevelFiles>& shipped,
                           RecordingStart& start, std::string& error);

// True when every level of `levels` is the shipped one.
bool IsShippedLevelSet(const LevelSet& levels,
                       const std::array<std::string_view, kLevelFiles>& shipped);

// lev1.lev ... lev6.lev, for i from 0.
std::string LevelFileName(std::size_t i);

// What the game on `machine` will find at its start, read as it reads it
// (through the PC's own files, a read-only level directory joined): the six
// level files and l.dat, with the options that change the game, in the
// language set for it.
RecordingStart StartAsTheGameFindsIt(platform::Machine& machine, std::string_view program,
                                     bool autopilot);

// A replay's start laid out in `dir`, a directory of its own: the levels and
// the table written there, `config` set to play there (the program's name
// kept) with the recorded options, and the texts' language set to the
// recorded one. False with a one-line `error`.
bool LayOutRecordingStart(const RecordingStart& start, const std::string& dir,
                          platform::MachineConfig& config, std::string& error);

struct Script;
// A replay of a recording ends as the recorded game did: one that was ended
// from outside (its window closed, a signal) ends at that moment with that
// code; one that ended by itself is stopped just after its end, should it
// not (an edited recording).
void EndAsRecorded(const Script& script, platform::MachineConfig& config);
// The run was stopped just after its recorded end, which it did not reach.
bool OutlivedTheRecordedEnd(const Script& script, const platform::MachineConfig& config,
                            bool timedOut);

std::string Base64Encode(std::string_view bytes);
std::optional<std::string> Base64Decode(std::string_view text);

}  // namespace hosts
