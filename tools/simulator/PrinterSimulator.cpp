/*
 * Plays a printer in memory: feed logs incoming bytes, matches them against an ordered list of
 * rules and queues the answers, which the transport side collects with takeOutput or waitOutput.
 * m_ guards all state except the wake handler, and cv_ serves the methods that wait. Methods
 * ending in Locked expect m_ to be held; it is not recursive, so they must not call the public
 * ones. When output or a drop becomes pending, the wake handler is called after m_ is released, so
 * it may call back into the simulator.
 */
#include "PrinterSimulator.h"

#include <algorithm>

#include "SimDefaultRules.h"
#include "SimStatusEncoder.h"

namespace psim {

namespace {
// The largest size stands for no drop planned, because 0 already means drop at the next byte.
constexpr std::size_t kNoDrop = static_cast<std::size_t>(-1);
// The real-time clear-buffer command.
const Bytes kClearBuffer{0x10, 0x05, 0x02};
}

PrinterSimulator::PrinterSimulator(Family family) {
  ctx_.family = family;
  rules_ = SimDefaultRules::rules(family);
  ctx_.settings = SimDefaultRules::settings(family);
  ctx_.usageReport = SimDefaultRules::usageReport();
}

Family PrinterSimulator::family() const {
  std::lock_guard<std::mutex> l(m_);
  return ctx_.family;
}

// A rule of the same name is replaced in its place; a new one goes to the front. feed stops at the
// first match, so a new rule wins over older ones with an overlapping pattern.
void PrinterSimulator::addRule(SimRule rule) {
  std::lock_guard<std::mutex> l(m_);
  for (SimRule& r : rules_) {
    if (r.name == rule.name) {
      r = std::move(rule);
      return;
    }
  }
  rules_.insert(rules_.begin(), std::move(rule));
}

// Keeps the real-time flag of an existing rule of that name; a new rule gets false. The inner
// block releases m_ before addRule takes it again.
void PrinterSimulator::setReply(const std::string& name, const SimPattern& pattern, const Bytes& reply) {
  bool realTime = false;
  {
    std::lock_guard<std::mutex> l(m_);
    for (const SimRule& r : rules_)
      if (r.name == name) realTime = r.realTime;
  }
  addRule({name, pattern, [reply](const Bytes&, SimContext&) { return reply; }, realTime});
}

// Pattern, position and real-time flag stay; false means there is no such rule and nothing is
// added.
bool PrinterSimulator::replaceReply(const std::string& name, const Bytes& reply) {
  std::lock_guard<std::mutex> l(m_);
  for (SimRule& r : rules_) {
    if (r.name == name) {
      r.reply = [reply](const Bytes&, SimContext&) { return reply; };
      return true;
    }
  }
  return false;
}

bool PrinterSimulator::removeRule(const std::string& name) {
  std::lock_guard<std::mutex> l(m_);
  auto it = std::find_if(rules_.begin(), rules_.end(), [&](const SimRule& r) { return r.name == name; });
  if (it == rules_.end()) return false;
  rules_.erase(it);
  return true;
}

void PrinterSimulator::clearRules() {
  std::lock_guard<std::mutex> l(m_);
  rules_.clear();
}

// Restores rules, settings and usage report only. The printer state, the logs, queued output and
// the switches stay as they are.
void PrinterSimulator::resetToDefaults() {
  std::lock_guard<std::mutex> l(m_);
  rules_ = SimDefaultRules::rules(ctx_.family);
  ctx_.settings = SimDefaultRules::settings(ctx_.family);
  ctx_.usageReport = SimDefaultRules::usageReport();
}

std::vector<std::string> PrinterSimulator::ruleNames() const {
  std::lock_guard<std::mutex> l(m_);
  std::vector<std::string> names;
  for (const SimRule& r : rules_) names.push_back(r.name);
  return names;
}

SimState PrinterSimulator::state() const {
  std::lock_guard<std::mutex> l(m_);
  return ctx_.state;
}

// change runs with m_ held, so it must not call the simulator's public methods. The status is
// queued only when its encoded bytes differ, so a change the family's encoding does not show sends
// nothing.
void PrinterSimulator::changeStateLocked(const std::function<void(SimState&)>& change) {
  Bytes before = SimStatusEncoder::automatic(ctx_.family, ctx_.state);
  change(ctx_.state);
  Bytes after = SimStatusEncoder::automatic(ctx_.family, ctx_.state);
  if (statusOnChange_ && ctx_.automaticStatusEnabled && before != after) queueLocked(after);
  resumeLocked();
}

// Cover, paper and offline matter here only while holding is switched on; otherwise the printer
// counts as running whatever its state.
bool PrinterSimulator::stoppedLocked() const {
  return holdWhileStopped_ && (ctx_.state.coverOpen || ctx_.state.paperEmpty || ctx_.state.offline);
}

// Does nothing while the printer is stopped. Otherwise held bytes join the printed ones in arrival
// order, and held answers are queued with the reply delay counted from now, not from when their
// commands came.
void PrinterSimulator::resumeLocked() {
  if (stoppedLocked()) return;
  printed_.insert(printed_.end(), held_.begin(), held_.end());
  held_.clear();
  for (Bytes& answer : heldAnswers_) out_.push_back({std::move(answer), Clock::now() + replyDelay_});
  if (!heldAnswers_.empty()) cv_.notify_all();
  heldAnswers_.clear();
}

// Switching the hold off releases what was held, even if the cover is still open.
void PrinterSimulator::setHoldWhileStopped(bool on) {
  bool pending;
  {
    std::lock_guard<std::mutex> l(m_);
    std::size_t queued = out_.size();
    holdWhileStopped_ = on;
    resumeLocked();
    pending = out_.size() != queued;
  }
  if (pending) wake();
}

Bytes PrinterSimulator::printed() const {
  std::lock_guard<std::mutex> l(m_);
  return printed_;
}

bool PrinterSimulator::waitPrinted(const SimPattern& p, Ms timeout, std::size_t from) const {
  std::unique_lock<std::mutex> l(m_);
  return cv_.wait_for(l, timeout, [&] { return p.find(printed_, from) != SimPattern::npos; });
}

void PrinterSimulator::modifyState(const std::function<void(SimState&)>& change) {
  bool pending;
  {
    std::lock_guard<std::mutex> l(m_);
    std::size_t queued = out_.size();
    changeStateLocked(change);
    // Within this lock the queue can only grow, so a different size means there is new output to
    // announce.
    pending = out_.size() != queued;
  }
  if (pending) wake();
}

void PrinterSimulator::setState(const SimState& s) {
  modifyState([&](SimState& st) { st = s; });
}
void PrinterSimulator::setCoverOpen(bool on) {
  modifyState([on](SimState& s) { s.coverOpen = on; });
}
void PrinterSimulator::setPaperNearEnd(bool on) {
  modifyState([on](SimState& s) { s.paperNearEnd = on; });
}
void PrinterSimulator::setPaperEmpty(bool on) {
  modifyState([on](SimState& s) { s.paperEmpty = on; });
}
void PrinterSimulator::setDrawerOpen(bool on) {
  modifyState([on](SimState& s) { s.drawerOpen = on; });
}
void PrinterSimulator::setOffline(bool on) {
  modifyState([on](SimState& s) { s.offline = on; });
}

void PrinterSimulator::setStatusOnChange(bool on) {
  std::lock_guard<std::mutex> l(m_);
  statusOnChange_ = on;
}

void PrinterSimulator::setStatusOnEnable(bool on) {
  std::lock_guard<std::mutex> l(m_);
  ctx_.statusOnEnable = on;
}

void PrinterSimulator::setDrawerOpensOnPulse(bool on) {
  std::lock_guard<std::mutex> l(m_);
  ctx_.drawerOpensOnPulse = on;
}

bool PrinterSimulator::automaticStatusEnabled() const {
  std::lock_guard<std::mutex> l(m_);
  return ctx_.automaticStatusEnabled;
}

void PrinterSimulator::setSetting(std::uint8_t id, std::uint8_t value) {
  std::lock_guard<std::mutex> l(m_);
  ctx_.settings[id] = value;
}

int PrinterSimulator::setting(std::uint8_t id) const {
  std::lock_guard<std::mutex> l(m_);
  auto it = ctx_.settings.find(id);
  // Stored values are 0 to 255, so -1 cannot be mistaken for one.
  return it == ctx_.settings.end() ? -1 : it->second;
}

void PrinterSimulator::setUsageReport(const Bytes& report) {
  std::lock_guard<std::mutex> l(m_);
  ctx_.usageReport = report;
}

// Rules still run and change the state while silent; feed just discards their answers. Pushed
// chunks and status changes are still queued.
void PrinterSimulator::setSilent(bool on) {
  std::lock_guard<std::mutex> l(m_);
  silent_ = on;
}

bool PrinterSimulator::silent() const {
  std::lock_guard<std::mutex> l(m_);
  return silent_;
}

// Lets n more bytes in, then asks for a drop. With 0 the request is made at once if connected;
// otherwise the 0 stays and onConnected turns it into a request.
void PrinterSimulator::dropAfter(std::size_t n) {
  bool now;
  {
    std::lock_guard<std::mutex> l(m_);
    now = n == 0 && connected_;
    dropAfter_ = now ? kNoDrop : n;
    if (now) dropRequested_ = true;
  }
  if (now) wake();
}

void PrinterSimulator::dropNow() {
  {
    std::lock_guard<std::mutex> l(m_);
    dropRequested_ = true;
  }
  wake();
}

// The pace is only stored here, and feed does not apply it. The wake gives the handler a chance to
// read the new values through readPace.
void PrinterSimulator::setReadPace(std::size_t maxBytes, Ms interval) {
  {
    std::lock_guard<std::mutex> l(m_);
    pace_.maxBytes = maxBytes;
    pace_.interval = interval.count() < 0 ? Ms(0) : interval;
  }
  wake();
}

void PrinterSimulator::setReadingPaused(bool paused) {
  {
    std::lock_guard<std::mutex> l(m_);
    pace_.paused = paused;
  }
  wake();
}

PrinterSimulator::ReadPace PrinterSimulator::readPace() const {
  std::lock_guard<std::mutex> l(m_);
  return pace_;
}

void PrinterSimulator::setReplyDelay(Ms delay) {
  std::lock_guard<std::mutex> l(m_);
  replyDelay_ = delay.count() < 0 ? Ms(0) : delay;
}

// Due at once, without the reply delay. The queue is still strictly first in, first out, so a
// chunk behind an answer that has 200 ms to go waits for it.
void PrinterSimulator::queueLocked(const Bytes& chunk) {
  if (chunk.empty()) return;
  out_.push_back({chunk, Clock::now()});
  cv_.notify_all();
}

void PrinterSimulator::push(const Bytes& chunk) {
  {
    std::lock_guard<std::mutex> l(m_);
    queueLocked(chunk);
  }
  wake();
}

void PrinterSimulator::pushStatus() { push(automaticStatus()); }

Bytes PrinterSimulator::automaticStatus() const {
  std::lock_guard<std::mutex> l(m_);
  return SimStatusEncoder::automatic(ctx_.family, ctx_.state);
}

Bytes PrinterSimulator::sent() const {
  std::lock_guard<std::mutex> l(m_);
  return sent_;
}

bool PrinterSimulator::waitForSent(std::size_t n, Ms timeout) const {
  std::unique_lock<std::mutex> l(m_);
  return cv_.wait_for(l, timeout, [&] { return sent_.size() >= n; });
}

Bytes PrinterSimulator::received() const {
  std::lock_guard<std::mutex> l(m_);
  return log_;
}

Bytes PrinterSimulator::received(std::size_t from) const {
  std::lock_guard<std::mutex> l(m_);
  // Without this test an offset past the end would give the range a start beyond its end.
  if (from >= log_.size()) return {};
  return Bytes(log_.begin() + static_cast<std::ptrdiff_t>(from), log_.end());
}

std::size_t PrinterSimulator::receivedSize() const {
  std::lock_guard<std::mutex> l(m_);
  return log_.size();
}

Bytes PrinterSimulator::takeReceived() {
  std::lock_guard<std::mutex> l(m_);
  Bytes out;
  out.swap(log_);
  // Arrivals and the match floor are offsets into the log, so they start over together with it.
  // What was printed or held is not touched.
  arrivals_.clear();
  matchFloor_ = 0;
  return out;
}

void PrinterSimulator::clearReceived() { takeReceived(); }

std::vector<PrinterSimulator::Arrival> PrinterSimulator::arrivals() const {
  std::lock_guard<std::mutex> l(m_);
  return arrivals_;
}

// Arrivals are sorted by offset, so the one before the first that starts later is the candidate.
// With arrivals of 4 bytes at 0 and 6 bytes at 4, offset 5 belongs to the second; offset 10 lies
// past it and gives a default time point.
PrinterSimulator::Clock::time_point PrinterSimulator::timeOf(std::size_t offset) const {
  std::lock_guard<std::mutex> l(m_);
  auto it = std::upper_bound(arrivals_.begin(), arrivals_.end(), offset,
                             [](std::size_t off, const Arrival& a) { return off < a.offset; });
  if (it == arrivals_.begin()) return {};
  --it;
  if (offset >= it->offset + it->length) return {};
  return it->time;
}

std::size_t PrinterSimulator::find(const SimPattern& p, std::size_t from) const {
  std::lock_guard<std::mutex> l(m_);
  return p.find(log_, from);
}

std::vector<std::size_t> PrinterSimulator::findAll(const SimPattern& p, std::size_t from) const {
  std::lock_guard<std::mutex> l(m_);
  std::vector<std::size_t> hits;
  // A pattern of size 0 would never move the search forward.
  if (p.empty()) return hits;
  // Hits do not overlap: two equal bytes searched in a run of four are found at 0 and 2.
  for (std::size_t at = p.find(log_, from); at != SimPattern::npos; at = p.find(log_, at + p.size()))
    hits.push_back(at);
  return hits;
}

std::size_t PrinterSimulator::count(const SimPattern& p, std::size_t from) const {
  return findAll(p, from).size();
}

bool PrinterSimulator::waitFor(const SimPattern& p, Ms timeout, std::size_t from, std::size_t* at) const {
  std::unique_lock<std::mutex> l(m_);
  std::size_t hit = SimPattern::npos;
  std::size_t scan = from;  // everything before scan has been searched already
  bool ok = cv_.wait_for(l, timeout, [&] {
    if (scan > log_.size()) scan = from;  // the log was taken meanwhile
    hit = p.find(log_, scan);
    if (hit != SimPattern::npos) return true;
    // A match may still begin in the last size - 1 bytes. With 10 bytes logged and a pattern of 3,
    // starts 0 to 7 have been tried and the next search begins at 8.
    if (log_.size() >= p.size() && log_.size() - p.size() + 1 > scan) scan = log_.size() - p.size() + 1;
    return false;
  });
  if (ok && at) *at = hit;
  return ok;
}

bool PrinterSimulator::waitForSize(std::size_t n, Ms timeout) const {
  std::unique_lock<std::mutex> l(m_);
  return cv_.wait_for(l, timeout, [&] { return log_.size() >= n; });
}

int PrinterSimulator::connectionCount() const {
  std::lock_guard<std::mutex> l(m_);
  return connections_;
}

bool PrinterSimulator::connected() const {
  std::lock_guard<std::mutex> l(m_);
  return connected_;
}

// The count is not lowered when a connection ends, so n is a total since construction.
bool PrinterSimulator::waitConnections(int n, Ms timeout) const {
  std::unique_lock<std::mutex> l(m_);
  return cv_.wait_for(l, timeout, [&] { return connections_ >= n; });
}

// Also true at once when there has been no connection yet.
bool PrinterSimulator::waitDisconnected(Ms timeout) const {
  std::unique_lock<std::mutex> l(m_);
  return cv_.wait_for(l, timeout, [&] { return !connected_; });
}

void PrinterSimulator::onConnected() {
  bool pending;
  {
    std::lock_guard<std::mutex> l(m_);
    ++connections_;
    connected_ = true;
    // Overwrites an older drop request, so one left from before this connection does not end it.
    dropRequested_ = dropAfter_ == 0;
    if (dropRequested_) dropAfter_ = kNoDrop;
    // A command cannot match with its first bytes from the previous connection and its last from
    // this one.
    matchFloor_ = log_.size();
    // Chunks pushed while nobody was connected are waiting already and need a wake.
    pending = !out_.empty() || dropRequested_;
    cv_.notify_all();
  }
  if (pending) wake();
}

void PrinterSimulator::onDisconnected() {
  std::lock_guard<std::mutex> l(m_);
  connected_ = false;
  dropRequested_ = false;
  // Answers meant for the old connection are stale on the next one; what
  // waits in the buffer stays.
  out_.clear();
  heldAnswers_.clear();
  cv_.notify_all();
}

// Works byte by byte, so a command is recognised however the transport splits it. Rules run with
// m_ held and must not call public methods of the simulator; they change it through the context
// they are given.
void PrinterSimulator::feed(const std::uint8_t* data, std::size_t n) {
  bool pending = false;
  {
    std::lock_guard<std::mutex> l(m_);
    // Once a drop is requested, further bytes are lost, not logged, until the disconnect.
    if (dropRequested_) return;
    std::size_t start = log_.size();
    for (std::size_t i = 0; i < n; ++i) {
      // After dropAfter(3), a call with 5 bytes logs three and stops here at the fourth. A call
      // with exactly 3 leaves the loop normally, and the test after it makes the request.
      if (dropAfter_ == 0) {
        dropAfter_ = kNoDrop;
        dropRequested_ = true;
        pending = true;
        break;
      }
      if (dropAfter_ != kNoDrop) --dropAfter_;
      log_.push_back(data[i]);
      // A rule may stop the printer; what it answers is the state's before.
      const bool stopped = stoppedLocked();
      Bytes& buffer = stopped ? held_ : printed_;
      buffer.push_back(data[i]);
      // Real-time commands are acted on as they come and never printed.
      auto notPrinted = [&buffer](std::size_t n) { buffer.resize(buffer.size() - std::min(n, buffer.size())); };
      if (log_.size() - matchFloor_ >= kClearBuffer.size() &&
          std::equal(kClearBuffer.begin(), kClearBuffer.end(), log_.end() - static_cast<std::ptrdiff_t>(kClearBuffer.size()))) {
        notPrinted(kClearBuffer.size());
        held_.clear();
        heldAnswers_.clear();
      }
      for (SimRule& r : rules_) {
        std::size_t len = r.pattern.size();
        // The pattern must lie wholly after the last matched command, so no byte serves two
        // commands. With the floor at 10, a 3-byte pattern is first tried at 13 logged bytes.
        if (len == 0 || log_.size() - matchFloor_ < len) continue;
        std::size_t at = log_.size() - len;
        if (!r.pattern.matchesAt(log_, at)) continue;
        Bytes matched(log_.begin() + static_cast<std::ptrdiff_t>(at), log_.end());
        Bytes reply;
        try {
          if (r.reply) reply = r.reply(matched, ctx_);
        } catch (...) {
          reply.clear();  // a failing rule answers nothing
        }
        // The floor moves even when the rule answers nothing or the printer is silent.
        matchFloor_ = log_.size();
        if (r.realTime) notPrinted(len);
        if (!silent_ && !reply.empty()) {
          // An ordinary answer waits until the printer runs again; a real-time one goes out even
          // while it is stopped.
          if (stopped && !r.realTime) {
            heldAnswers_.push_back(std::move(reply));
          } else {
            out_.push_back({std::move(reply), Clock::now() + replyDelay_});
            pending = true;
          }
        }
        break;
      }
      // A rule may also let the printer go on.
      const std::size_t queued = out_.size();
      resumeLocked();
      if (out_.size() != queued) pending = true;
    }
    if (dropAfter_ == 0) {
      dropAfter_ = kNoDrop;
      dropRequested_ = true;
      pending = true;
    }
    // One record covers the whole call, so all its bytes share one time. A call that logged
    // nothing leaves no record.
    if (log_.size() > start) arrivals_.push_back({start, log_.size() - start, Clock::now()});
    cv_.notify_all();
  }
  if (pending) wake();
}

// Does not block, and looks only at the front of the queue. The chunk is not counted as sent until
// recordSent is told of it.
bool PrinterSimulator::takeOutput(Bytes& chunk) {
  std::lock_guard<std::mutex> l(m_);
  if (out_.empty() || out_.front().due > Clock::now()) return false;
  chunk = std::move(out_.front().bytes);
  out_.pop_front();
  return true;
}

PrinterSimulator::Ms PrinterSimulator::nextOutputIn() const {
  std::lock_guard<std::mutex> l(m_);
  if (out_.empty()) return Ms(-1);
  // Rounded up, so 0.4 ms left gives 1 ms; rounding down would give 0 and make a caller poll
  // before the chunk is due. -1 means the queue is empty.
  auto left = std::chrono::ceil<Ms>(out_.front().due - Clock::now());
  return left.count() < 0 ? Ms(0) : left;
}

bool PrinterSimulator::waitOutput(Bytes& chunk, Ms timeout) {
  std::unique_lock<std::mutex> l(m_);
  auto end = Clock::now() + timeout;
  for (;;) {
    if (!out_.empty() && out_.front().due <= Clock::now()) break;
    auto until = end;
    // Sleeps to the earlier of the deadline and the front chunk's due time. Waking for the due
    // time is not a timeout of the whole call, so the loop goes round again.
    if (!out_.empty() && out_.front().due < until) until = out_.front().due;
    if (cv_.wait_until(l, until) == std::cv_status::timeout && Clock::now() >= end) {
      // A last look at the deadline, so a chunk that came due at that moment is still delivered.
      if (out_.empty() || out_.front().due > Clock::now()) return false;
      break;
    }
  }
  chunk = std::move(out_.front().bytes);
  out_.pop_front();
  return true;
}

bool PrinterSimulator::dropPending() const {
  std::lock_guard<std::mutex> l(m_);
  return dropRequested_;
}

void PrinterSimulator::recordSent(const Bytes& chunk) {
  std::lock_guard<std::mutex> l(m_);
  sent_.insert(sent_.end(), chunk.begin(), chunk.end());
  cv_.notify_all();
}

void PrinterSimulator::setWakeHandler(std::function<void()> wake) {
  std::lock_guard<std::mutex> l(wakeM_);
  wake_ = std::move(wake);
}

// The handler runs with wakeM_ held, so it must not call setWakeHandler. In return, once
// setWakeHandler returns, the previous handler is no longer running.
void PrinterSimulator::wake() {
  std::lock_guard<std::mutex> l(wakeM_);
  if (wake_) wake_();
}

}  // namespace psim
