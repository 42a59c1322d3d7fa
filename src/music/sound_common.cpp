// The sound system's shared records, its error texts, the gain targets and the module loader:
// the file is checked before the player sees it, so a damaged file gets a precise reason. (The
// state machine of the output and the timers is sound.cpp.)
#include <libopenmpt/libopenmpt.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <new>
#include <string>

#include "host/files.h"
#include "machine/console.h"
#include "music/sound.h"
#include "music/sound_internal.h"

// Loads XM modules into records on the heap, keeps the list of those still alive and holds the
// values the rest of the sound system shares. A load reads the whole file, has CheckXmBytes judge
// the bytes, then builds a libopenmpt player, and only a module that passes every step enters
// LoadedModules. That list decides which pointers StartMusic and FreeMusicModule accept. Failures
// leave a code in SoundError, which a later success does not clear. Volume and amplification are
// only stored here as atomic targets for the output to pick up.
int32_t SoundError = kSoundOk;
MusicPositionValues MusicPosition;
std::vector<SoundModule*> LoadedModules;
SoundModule* CurrentModule = nullptr;
std::atomic<int32_t> MusicVolumeTarget{kFullMusicVolume};
std::atomic<int32_t> AmplificationTarget{kUnityAmplification};

namespace {

// The file named in the last load, for the texts of the file errors.
std::string LastFileName;

enum class ReadResult { kOk, kMissing, kOutOfMemory };

// An empty regular file returns kOk with no bytes, so the format check judges it rather than the
// reader. Past the open, every path reaches a close, as bad_alloc is caught inside.
ReadResult ReadWholeFile(const char* fileName, std::vector<uint8_t>& bytes) {
  const int fd = OpenForReading(fileName);
  if (fd < 0) return ReadResult::kMissing;
  struct stat info {};
  // Only a regular file: a directory cannot be read and a FIFO could block the show.
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < 0) {
    close(fd);
    return ReadResult::kMissing;
  }
  ReadResult result = ReadResult::kOk;
  try {
    bytes.resize(static_cast<size_t>(info.st_size));
    size_t done = 0;
    // One read may deliver less than asked: if 4096 of 10000 bytes arrive, the next call asks for
    // 5904 at offset 4096. A signal's interruption is retried; end of file or another error ends
    // the loop.
    while (done < bytes.size()) {
      const ssize_t got = read(fd, bytes.data() + done, bytes.size() - done);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      done += static_cast<size_t>(got);
    }
    // A file that shrank while being read is cut where the read ended; the checks judge it.
    bytes.resize(done);
    // Nothing read from a file that claimed a size counts as unreadable, whereas a partial read
    // stays kOk.
    if (done == 0 && info.st_size > 0) result = ReadResult::kMissing;
  } catch (const std::bad_alloc&) {
    result = ReadResult::kOutOfMemory;
  }
  close(fd);
  return result;
}

// The player goes first, while the record still holds its pointer. The caller must take the module
// off LoadedModules itself.
void DestroyModule(SoundModule* module) {
  if (module->player != nullptr) openmpt_module_destroy(module->player);
  delete module;
}

}  // namespace

// The file texts name the last file asked for, even if that load succeeded and the code is older.
void PrintSoundError(int32_t code) {
  const std::string& file = LastFileName.empty() ? std::string("the music file") : LastFileName;
  std::string text;
  switch (code) {
    case kSoundOk: return;
    case kSoundFileMissing: text = file + " is missing or cannot be read"; break;
    case kSoundNotXm: text = file + " is not an XM module"; break;
    case kSoundXmTooOld: text = file + " is an XM module older than version 0104h"; break;
    case kSoundTruncated: text = file + " is truncated (its data runs past the end of the file)"; break;
    case kSoundModuleRejected: text = "the player could not open " + file; break;
    case kSoundSetupCancelled: text = "set-up cancelled"; break;
    case kSoundSetupFailed: text = "the set-up screen needs a terminal"; break;
    case kSoundDeviceFailed: text = "the sound device could not be opened"; break;
    case kSoundTooManyTimers: text = "too many timer callbacks (at most four)"; break;
    case kSoundNotReady: text = "refused: not initialised, no output chosen, no module or a bad timer period"; break;
    case kSoundOutOfMemory: text = "out of memory"; break;
    default: text = "unknown error " + std::to_string(code); break;
  }
  ConsolePrint("sound system: " + text + "\n");
}

SoundModule* LoadMusicModule(const char* fileName) {
  LastFileName = fileName != nullptr ? fileName : "";
  if (fileName == nullptr) {
    SoundError = kSoundFileMissing;
    return nullptr;
  }
  SoundModule* module = nullptr;
  try {
    module = new SoundModule;
    module->fileName = fileName;
    // Growing the list here, while failure is still simple to undo, means the final push_back
    // cannot throw and leak a finished player.
    LoadedModules.reserve(LoadedModules.size() + 1);
  } catch (const std::bad_alloc&) {
    delete module;
    SoundError = kSoundOutOfMemory;
    return nullptr;
  }
  const ReadResult read = ReadWholeFile(fileName, module->bytes);
  int32_t code = read == ReadResult::kOk          ? CheckXmBytes(module->bytes.data(), module->bytes.size())
                 : read == ReadResult::kMissing ? kSoundFileMissing
                                                : kSoundOutOfMemory;
  if (code == kSoundOk) {
    int error = 0;
    module->player = openmpt_module_create_from_memory2(
        module->bytes.data(), module->bytes.size(), openmpt_log_func_silent, nullptr,
        openmpt_error_func_ignore, nullptr, &error, nullptr, nullptr);
    if (module->player == nullptr)
      code = error == OPENMPT_ERROR_OUT_OF_MEMORY ? kSoundOutOfMemory : kSoundModuleRejected;
  }
  // Each failure that gets here leaves player null, so deleting the record alone is enough.
  if (code != kSoundOk) {
    delete module;
    SoundError = code;
    return nullptr;
  }
  LoadedModules.push_back(module);  // capacity reserved above
  return module;
}

// Compares addresses only and never reads through the pointer, so a module already freed can be
// asked about.
bool IsLoadedModule(const SoundModule* module) {
  return module != nullptr && std::find(LoadedModules.begin(), LoadedModules.end(), module) != LoadedModules.end();
}

void FreeMusicModule(SoundModule* module) {
  if (!IsLoadedModule(module)) return;  // not ours, or freed already
  // The output must let go of the player before it is destroyed.
  if (module == CurrentModule) StopMusic();
  LoadedModules.erase(std::find(LoadedModules.begin(), LoadedModules.end(), module));
  DestroyModule(module);
}

// Negative values become 0, which is silence; there is no upper limit.
void SetAmplification(int32_t amplification) {
  AmplificationTarget.store(std::max(amplification, 0), std::memory_order_relaxed);
}

void SetMusicVolume(int32_t volume) {
  MusicVolumeTarget.store(std::clamp(volume, 0, kFullMusicVolume), std::memory_order_relaxed);
}

void ResetSoundCommon() {
  // Destroys directly instead of through FreeMusicModule, which would erase from the list during
  // this loop.
  for (SoundModule* module : LoadedModules) DestroyModule(module);
  LoadedModules.clear();
  CurrentModule = nullptr;
  LastFileName.clear();
  SoundError = kSoundOk;
  MusicPosition.order.store(0);
  MusicPosition.row.store(0);
  MusicVolumeTarget.store(kFullMusicVolume);
  AmplificationTarget.store(kUnityAmplification);
}
