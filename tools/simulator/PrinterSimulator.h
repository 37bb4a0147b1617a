#pragma once
// A simulated printer that speaks bytes: it records what it receives, answers
// by rules and sends automatic status messages. Transport adapters (TCP, pty)
// feed it received bytes and take its output; tests wait on its log.
// Every member may be called from any thread. An adapter must go before the
// simulator it serves (declare the simulator first).
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "SimPattern.h"
#include "SimContext.h"
#include "SimRule.h"

namespace psim {

class PrinterSimulator {
 public:
  using Clock = std::chrono::steady_clock;
  using Ms = std::chrono::milliseconds;

  // One delivery of received bytes: where it starts in the log, how long, when.
  struct Arrival {
    std::size_t offset;
    std::size_t length;
    Clock::time_point time;
  };

  explicit PrinterSimulator(Family family = Family::Receipt);
  PrinterSimulator(const PrinterSimulator&) = delete;
  PrinterSimulator& operator=(const PrinterSimulator&) = delete;

  Family family() const;

  // --- reply rules ---------------------------------------------------------
  // Replaces the rule of the same name in place, else puts it first (added
  // rules win over the defaults). The first rule that matches answers.
  void addRule(SimRule rule);
  // A rule with a fixed answer; an empty answer means "no reply".
  void setReply(const std::string& name, const SimPattern& pattern, const Bytes& reply);
  // Keeps the named rule's pattern, answers with fixed bytes; false when absent.
  bool replaceReply(const std::string& name, const Bytes& reply);
  bool removeRule(const std::string& name);
  void clearRules();
  // Back to the family's rules, settings and usage report.
  void resetToDefaults();
  std::vector<std::string> ruleNames() const;

  // --- printer state -------------------------------------------------------
  SimState state() const;
  void setState(const SimState& s);
  // change runs under the simulator's lock: it must not call back into it.
  void modifyState(const std::function<void(SimState&)>& change);
  void setCoverOpen(bool on);
  void setPaperNearEnd(bool on);
  void setPaperEmpty(bool on);
  void setDrawerOpen(bool on);
  void setOffline(bool on);
  // When on, every state change sends an automatic status message, provided
  // the printer was told to send them (1D 61 n with n != 0). Off by default.
  void setStatusOnChange(bool on);
  // When on, switching automatic status on (1D 61 n) answers with one message.
  void setStatusOnEnable(bool on);
  void setDrawerOpensOnPulse(bool on);
  bool automaticStatusEnabled() const;

  void setSetting(std::uint8_t id, std::uint8_t value);
  int setting(std::uint8_t id) const;  // -1 when not stored
  void setUsageReport(const Bytes& report);

  // --- modes ---------------------------------------------------------------
  // Silent: bytes are recorded and rules still change state, but nothing is answered.
  void setSilent(bool on);
  bool silent() const;
  // Closes the connection once n more bytes have arrived (bytes past n are not recorded).
  void dropAfter(std::size_t n);
  // Closes the connection now; the adapter keeps accepting new ones.
  void dropNow();
  // A slow printer: take at most maxBytes per read, one read per interval
  // (maxBytes 0: as fast as the bytes come). The sender then meets a full
  // buffer, as with a busy printer.
  void setReadPace(std::size_t maxBytes, Ms interval);
  // A stuck printer: nothing is read (and so nothing answered) until resumed.
  void setReadingPaused(bool paused);
  struct ReadPace {
    std::size_t maxBytes;
    Ms interval;
    bool paused;
  };
  ReadPace readPace() const;
  // Rule answers go out this long after their request (0 by default). Output
  // leaves in order, so a push queued behind a delayed answer waits for it.
  void setReplyDelay(Ms delay);
  // A printer that stops printing while its cover is open, its paper is out
  // or it is off line: what arrives meanwhile waits in its buffer, and so do
  // the answers of buffered commands (real-time rules answer at once). The
  // clear-buffer command 10 05 02 drops what waits; once the printer can
  // print again it prints what waits and sends those answers. Off by
  // default: everything is printed and answered as it arrives.
  void setHoldWhileStopped(bool on);
  // What the printer printed, in order: what it received, less what a
  // clear-buffer command dropped while it waited. Not emptied with the log.
  Bytes printed() const;
  bool waitPrinted(const SimPattern& p, Ms timeout, std::size_t from = 0) const;

  // --- sending -------------------------------------------------------------
  // Queues one chunk; each chunk goes out in its own write. Silent mode does
  // not hold pushes back.
  void push(const Bytes& chunk);
  // The automatic status message built from the current state.
  void pushStatus();
  Bytes automaticStatus() const;
  // What went out so far; it is recorded just after each write, so a peer
  // may see bytes a moment before they show here.
  Bytes sent() const;
  bool waitForSent(std::size_t n, Ms timeout) const;

  // --- received log --------------------------------------------------------
  Bytes received() const;
  Bytes received(std::size_t from) const;
  std::size_t receivedSize() const;
  // Returns the log and empties it; offsets start at 0 again.
  Bytes takeReceived();
  void clearReceived();
  std::vector<Arrival> arrivals() const;
  // Arrival time of the byte at offset (Clock::time_point{} when beyond the log).
  Clock::time_point timeOf(std::size_t offset) const;
  std::size_t find(const SimPattern& p, std::size_t from = 0) const;
  std::vector<std::size_t> findAll(const SimPattern& p, std::size_t from = 0) const;
  std::size_t count(const SimPattern& p, std::size_t from = 0) const;
  // Waits until the log holds p at or after from; at receives its offset.
  bool waitFor(const SimPattern& p, Ms timeout, std::size_t from = 0, std::size_t* at = nullptr) const;
  bool waitForSize(std::size_t n, Ms timeout) const;

  // --- connections ---------------------------------------------------------
  int connectionCount() const;
  bool connected() const;
  bool waitConnections(int n, Ms timeout) const;
  bool waitDisconnected(Ms timeout) const;

  // --- adapter side --------------------------------------------------------
  void onConnected();
  void onDisconnected();
  void feed(const std::uint8_t* data, std::size_t n);
  // The next chunk that is due, if any.
  bool takeOutput(Bytes& chunk);
  // Time until the next chunk is due; negative when nothing is queued.
  Ms nextOutputIn() const;
  // Blocks up to timeout for the next chunk (for adapters without a poll loop).
  bool waitOutput(Bytes& chunk, Ms timeout);
  bool dropPending() const;
  void recordSent(const Bytes& chunk);
  // Called, without the simulator's lock, whenever output or a drop is pending.
  // One adapter at a time; set an empty function before the adapter goes away.
  void setWakeHandler(std::function<void()> wake);

 private:
  void queueLocked(const Bytes& chunk);
  void changeStateLocked(const std::function<void(SimState&)>& change);
  bool stoppedLocked() const;
  // Prints what waits and sends its answers, once the printer can print.
  void resumeLocked();
  void wake();

  mutable std::mutex m_;
  mutable std::condition_variable cv_;
  SimContext ctx_;
  std::vector<SimRule> rules_;
  bool statusOnChange_ = false;
  bool silent_ = false;
  std::size_t dropAfter_ = static_cast<std::size_t>(-1);
  bool dropRequested_ = false;
  Bytes log_;
  std::vector<Arrival> arrivals_;
  std::size_t matchFloor_ = 0;
  Bytes sent_;
  struct Outgoing {
    Bytes bytes;
    Clock::time_point due;
  };
  std::deque<Outgoing> out_;
  Ms replyDelay_{0};
  bool holdWhileStopped_ = false;
  Bytes printed_;
  Bytes held_;
  std::vector<Bytes> heldAnswers_;
  ReadPace pace_{0, Ms(0), false};
  int connections_ = 0;
  bool connected_ = false;

  std::mutex wakeM_;
  std::function<void()> wake_;
};

}  // namespace psim
