// The DOS handle file functions over the host's file system. Every call
// answers with a DOS error code (0 for success): 2 file not found, 3 path not
// found, 4 too many open files, 5 access denied, 6 invalid handle, and 150 +
// the critical error number for a failing disk (162 general failure). A file
// whose mode has no write bit carries DOS's read-only attribute for every
// user: it opens for reading only and is never cut, erased or replaced (5).
// Only regular files open: a FIFO, a device or a directory is refused (5) at
// once, never waited on.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace platform {

namespace dos {
constexpr std::uint16_t kFileNotFound = 2;
constexpr std::uint16_t kPathNotFound = 3;
constexpr std::uint16_t kTooManyOpenFiles = 4;
constexpr std::uint16_t kAccessDenied = 5;
constexpr std::uint16_t kInvalidHandle = 6;
constexpr std::uint16_t kWriteProtected = 150;
constexpr std::uint16_t kGeneralFailure = 162;
}  // namespace dos

enum class DosAccess : std::uint8_t { kRead = 0, kWrite = 1, kReadWrite = 2 };
enum class DosSeek : std::uint8_t { kStart = 0, kCurrent = 1, kEnd = 2 };

class DosFiles {
 public:
  DosFiles() = default;
  DosFiles(const DosFiles&) = delete;
  DosFiles& operator=(const DosFiles&) = delete;
  ~DosFiles();

  std::uint16_t Open(const std::string& path, DosAccess access, std::uint16_t& handle);
  std::uint16_t Create(const std::string& path, std::uint16_t& handle);
  std::uint16_t Close(std::uint16_t handle);
  // `done` bytes were transferred; 0 with no error is end of file or a full disk.
  std::uint16_t Read(std::uint16_t handle, std::uint8_t* buffer, std::uint16_t count,
                     std::uint16_t& done);
  std::uint16_t Write(std::uint16_t handle, const std::uint8_t* buffer, std::uint16_t count,
                      std::uint16_t& done);
  std::uint16_t Seek(std::uint16_t handle, DosSeek whence, std::int32_t offset,
                     std::uint32_t& position);
  std::uint16_t Delete(const std::string& path);
  // Replaces `to` by `from` in one step (the old `to`, if any, is gone only once `from` is in
  // place).
  std::uint16_t Rename(const std::string& from, const std::string& to);
  // Creates a new file whose name is `stem` followed by characters that no
  // other file of its directory has, like DOS function 5Ah; `path` receives
  // the whole name. Copies of the program running at the same time get
  // different files.
  std::uint16_t CreateUnique(const std::string& stem, std::string& path, std::uint16_t& handle);
  // Erases the files CreateUnique made with `stem` for copies of the program
  // that are no longer running (killed before they could rename them); the
  // files of running copies and every other file stay. What cannot be erased
  // is left for the next time.
  void EraseUniqueOfEndedPrograms(const std::string& stem);
  // Forces a file's data to the disk.
  std::uint16_t Commit(std::uint16_t handle);

  // Opens the lock file `path`, made when missing, and waits until no other
  // copy of the program holds it: from then on this one alone does, until
  // Unlock, which erases the file and lets the next copy have it. (Close also
  // lets it go, but leaves the file for the next copy to lock and erase.)
  // The wait gives up after kLockPatience (access denied), and calls the
  // wait hook as it goes, which may end it by throwing. A `path` that cannot
  // be a lock (a directory, a link, a device, a file this user may not open)
  // locks nothing: the handle is one all the same, and a warning says so.
  std::uint16_t Lock(const std::string& path, std::uint16_t& handle);
  std::uint16_t Unlock(std::uint16_t handle, const std::string& path);

  // The program's directory as two on the host, as DOS's APPEND joined
  // directories: `dir` holds what the program writes and is made (with its
  // parents) when the program first creates a file in it; a file opened there
  // for reading only that is not there comes from `readOnlyDir`, which is
  // never written.
  void JoinReadOnlyDirectory(const std::string& dir, const std::string& readOnlyDir);

  static std::uint16_t ErrorFromErrno(int err, const std::string& path);

  // How long Lock waits for another copy of the program.
  static constexpr std::chrono::seconds kLockPatience{5};
  // Called about every 20 ms while Lock waits, in the program's thread.
  void SetWaitHook(std::function<void()> hook) { waitHook_ = std::move(hook); }
  // Called with true once Lock holds `path`, and with false just before
  // Unlock or Close lets it go: copies of the program that share no file
  // system (the browser's tabs) take their turns through the host as well.
  void SetLockHook(std::function<void(const std::string& path, bool held)> hook) {
    lockHook_ = std::move(hook);
  }

  // The last call that failed, in the host's terms: the file and the reason,
  // for a message beside the program's own report.
  struct Failure {
    std::string path;
    std::string reason;
  };
  const std::optional<Failure>& lastFailure() const { return lastFailure_; }
  // What went on without failing but should be said (a lock not kept).
  std::vector<std::string> TakeWarnings() { return std::exchange(warnings_, {}); }

 private:
  static constexpr std::uint16_t kFirstHandle = 5;  // 0..4 are the standard handles
  static constexpr std::size_t kMaxOpen = 15;
  std::uint16_t NewHandle() const;
  // The name of a file directly in dir_, or "" for any other path.
  std::string NameInJoinedDirectory(const std::string& path) const;
  // ErrorFromErrno, but a file directly in dir_ is missing, never its path.
  std::uint16_t ErrorInJoinedDirectory(int err, const std::string& path) const;
  // Makes dir_ when `path` is a file in it; true when it was made.
  bool MakeJoinedDirectoryFor(const std::string& path) const;
  // open(2) with O_CREAT among `flags`, making dir_ first when the file is to
  // lie in it; -1 with errno as open left it.
  int OpenCreating(const std::string& path, int flags) const;
  // What a failed OpenCreating answers in DOS terms.
  static std::uint16_t CreateError(int err, const std::string& path);
  // Notes `reason` for `path` as the last failure and returns `code`.
  std::uint16_t Failed(std::uint16_t code, const std::string& path, const std::string& reason);
  std::uint16_t FailedWithErrno(std::uint16_t code, const std::string& path, int err);
  // The path of an open handle, "" for none.
  std::string PathOf(std::uint16_t handle) const;
  // Replaces the contents of the regular file `target` by those of `from`
  // with one write, where a rename cannot be done; `from` is erased after.
  std::uint16_t ReplaceInPlace(const std::string& from, const std::string& target);
  void Held(std::uint16_t handle);  // a lock given out
  // The program reads its files a byte at a time: a handle not written
  // through reads ahead into a buffer of its own. The host's file position
  // runs ahead of the program's by what is left in it.
  static constexpr std::size_t kReadAheadBytes = 4096;
  struct ReadAhead {
    std::vector<std::uint8_t> bytes;
    std::size_t at = 0;  // the next byte for the program
  };
  // Gives up a handle's buffer, the host's position set back to the program's.
  void DropReadAhead(std::uint16_t handle);
  // Every handle's: before a write of any file of this program's (another
  // handle may read it) and once a lock is held (another copy may have
  // written what comes next).
  void DropAllReadAhead();
  void LettingGo(std::uint16_t handle);  // before a lock's handle is let go

  std::map<std::uint16_t, int> open_;  // DOS handle -> host descriptor (-1: a lock not kept)
  std::map<std::uint16_t, std::string> paths_;
  std::set<std::uint16_t> written_;  // handles written through: what Commit syncs
  std::map<std::uint16_t, ReadAhead> readAhead_;
  std::function<void()> waitHook_;
  std::function<void(const std::string&, bool)> lockHook_;
  std::set<std::uint16_t> locks_;  // handles Lock gave out
  std::optional<Failure> lastFailure_;
  std::vector<std::string> warnings_;
  std::string dir_;  // see JoinReadOnlyDirectory; "" when not joined
  std::string readOnlyDir_;
};

}  // namespace platform
