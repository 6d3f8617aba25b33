#pragma once
// The write worker: on each write request, sends the current configuration to the mouse, applies
// the pointer settings of the current profile, remembers what it wrote, and saves the store. It is
// the one thread that waits for the mouse and the disk: arrival and removal (open, close, the
// arrival pause) and the saves the UI asks for run here too, so the UI thread never waits for a
// full write to end.

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "device/blocks.hpp"
#include "device/pointer_settings.hpp"
#include "device/reports.hpp"
#include "store/device_description.hpp"
#include "store/store.hpp"

namespace tarn {

inline constexpr int kMsgWriteRequest = 1648;
inline constexpr int kMsgQuit = 0x0012;
// A save of store files on the worker's thread; wparam: the files (kSave... bits).
inline constexpr int kMsgSaveRequest = 1650;
inline constexpr std::uint32_t kSaveGlobal = 1;          // Data.bin
inline constexpr std::uint32_t kSaveConfigurations = 2;  // profile.bin
// Asks whether another program changed Data.bin or profile.bin since this store read or saved
// them; the answer goes to the store-check callback. Runs after the saves posted before it.
inline constexpr int kMsgCheckStore = 1652;
// kMsgConnectionEvent (1326) with wparam 1 (arrived) or 0 (removed) opens or closes the device.

enum class ConnectionState : int { absent_at_start = 0, connected = 1, removed = 2 };

struct ChangeFlags {
  bool report_rate = false;
  bool dpi_level = false;
  bool settings_block = false;
  bool button_block = false;
  friend bool operator==(const ChangeFlags&, const ChangeFlags&) = default;
};
using ProfileFlags = std::array<ChangeFlags, cfg::kProfiles>;

// Which parts of each profile differ from the last-applied copy; all of them when it is not valid.
ProfileFlags compute_change_flags(const ConfigRecord& current, const ConfigRecord& last_applied, bool valid);

// What one full write did, for the end-of-write callback, the CLI and tests.
struct WriteReport {
  // Every packet went out. When one did not, the write stopped there, `failure` names the step,
  // and the next write sends everything.
  bool written = false;
  std::string failure;
  ProfileFlags flags{};
  std::array<bool, cfg::kProfiles> button_blocks_sent{};
  std::size_t macro_buttons_sent = 0;
  std::size_t macro_buttons_skipped = 0;  // above the block limit
  std::size_t gun_slots = 0;
  std::size_t guns_without_slot = 0;
  bool saved = false;
  bool save_refused = false;  // the store is kept from saving (it could not be read at start-up)
  // The files (kSave... bits) not saved because another program changed them since this store
  // read them: nothing of theirs was overwritten; the caller loads the store again.
  std::uint32_t save_changed_on_disk = 0;
  std::vector<std::string> messages;  // problems worth telling the user
};

// What a save on the worker's thread did.
struct SaveReport {
  std::uint32_t files = 0;  // kSave... bits asked for
  bool saved = false;
  bool refused = false;  // the store is kept from saving
  // The files not saved because another program changed them (see WriteReport).
  std::uint32_t changed_on_disk = 0;
  // How many save requests this one save answered: requests that were waiting together are
  // handled as one.
  std::size_t requests = 1;
  std::string error;
};

// Whether the mouse may hold something else than `current`: the last-applied copy is not valid
// (nothing written yet in this run, a write that failed, an arrival, a switch, a reset), or a
// value the write sends differs from it. Names are not sent and do not count.
bool differs_from_mouse(const ConfigRecord& current, const ConfigRecord& last_applied, bool valid);

// Puts the macro block numbers a write gave out (`written`) into `live`, the same configuration
// as it is now: a button the user gave another function meanwhile keeps its record as it is.
void write_back_block_numbers(const ConfigRecord& written, ConfigRecord& live);

class WriteWorker {
 public:
  // `config_mutex` is the lock the UI takes around its edits of the store's configurations,
  // its global record and the last-applied copy.
  WriteWorker(ConfigStore& store, std::mutex& config_mutex, const DeviceDescription& description, DeviceLink& link,
              PointerSettings& pointer_settings);
  ~WriteWorker();
  WriteWorker(const WriteWorker&) = delete;
  WriteWorker& operator=(const WriteWorker&) = delete;

  // The worker thread: waits for messages and performs a full write for each write request.
  void start();
  // Posts the quit message and joins the thread; pending requests are handled first.
  void stop();
  // Posts a thread message; only kMsgWriteRequest with wparam 0 starts a write.
  void post(int message, std::uint32_t wparam = 0, std::uint32_t lparam = 0);
  void post_write_request() { post(kMsgWriteRequest); }
  void post_save(std::uint32_t files) { post(kMsgSaveRequest, files); }
  // Waits until every message posted so far has been handled (tests, tools).
  void wait_idle();

  // Called on the worker thread after every full write (the UI hides its busy indicator), and
  // after every save it was asked for.
  void set_on_write_finished(std::function<void(const WriteReport&)> callback);
  void set_on_save_finished(std::function<void(const SaveReport&)> callback);
  // Called on the worker thread after kMsgCheckStore, with whether another program changed the
  // store's files since this store read or saved them.
  void set_on_store_checked(std::function<void(bool changed)> callback);

  // Performs one full write on the calling thread.
  WriteReport full_write();
  // Whether a full write saves Data.bin and profile.bin at its end (the default). A caller that
  // saves by itself (onto the store as another program may have left it) turns this off.
  void set_save_after_write(bool save) { save_after_write_ = save; }
  // Saves store files from a copy taken under the configuration lock, on the calling thread.
  SaveReport save(std::uint32_t files);

  // The connection state. Arrival and removal run on the worker's thread (post 1326); the
  // state follows what opening the device gave, not the arrival message.
  ConnectionState connection() const { return connection_.load(); }
  void set_connection(ConnectionState state) { connection_.store(state); }
  // On the calling thread: arrival pauses, opens and, once open, invalidates the last-applied
  // copy and sends CMD_SYNC; removal closes. True when something was done.
  bool arrival();
  bool removal();

  // The last-applied copy. Taken when the store is loaded; the flag is cleared (UI thread, under
  // the configuration lock) on a mouse arrival, a switch of configuration and a reset.
  void set_last_applied(const ConfigRecord& record, bool valid);
  void invalidate_last_applied();
  bool last_applied_valid() const;
  ConfigRecord last_applied() const;
  // differs_from_mouse for the store's current configuration, under the configuration lock.
  bool current_differs_from_mouse() const;

 private:
  void run();

  ConfigStore& store_;
  std::mutex& config_mutex_;
  const DeviceDescription& description_;
  DeviceLink& link_;
  PointerSettings& pointer_settings_;

  // Guarded by config_mutex_.
  ConfigRecord last_applied_;
  bool last_applied_valid_ = false;
  std::uint64_t generation_ = 0;  // bumped by every invalidation

  bool save_after_write_ = true;
  std::function<void(const WriteReport&)> on_finished_;
  std::function<void(const SaveReport&)> on_saved_;
  std::function<void(bool)> on_checked_;
  std::atomic<ConnectionState> connection_{ConnectionState::absent_at_start};

  std::mutex queue_mutex_;
  std::condition_variable queue_cv_;
  std::condition_variable idle_cv_;
  bool busy_ = false;
  struct Message {
    int id;
    std::uint32_t wparam;
    std::uint32_t lparam;
  };
  std::deque<Message> queue_;
  std::thread thread_;
};

}  // namespace tarn
