// The simulator's engine without a transport: status bytes, rules, log.
#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "PrinterSimulator.h"
#include "SimDefaultRules.h"
#include "SimStatusEncoder.h"

using namespace psim;
using namespace std::chrono_literals;

namespace {

// Joins the chunks that are due now. This hides where one chunk ends, so tests that care about
// chunks or delays call takeOutput themselves.
Bytes drain(PrinterSimulator& sim) {
  Bytes all, chunk;
  while (sim.takeOutput(chunk)) all.insert(all.end(), chunk.begin(), chunk.end());
  return all;
}

// One call counts as one arrival in the simulator's log, whatever the number of bytes.
void feed(PrinterSimulator& sim, const std::string& hex) {
  Bytes b = hexBytes(hex);
  sim.feed(b.data(), b.size());
}

// One table row: set changes a fresh state, and automatic is the status message expected for it,
// in hex.
struct StatusCase {
  const char* what;
  Family family;
  std::function<void(SimState&)> set;
  const char* automatic;
};

}  // namespace

TEST(SimulatorStatus, AutomaticMessagesFollowTheState) {
  // Receipt messages start from 14, where 04 is the drawer pin, high while the drawer is shut. An
  // open drawer clears it (10), offline adds 08 (1C), the cover 20 (34), the feed button 40 (54);
  // paper shows in the third byte. With the pin wired the other way an open drawer gives 14 again,
  // as the message carries the pin level. Kiosk messages have the cover and paper bits in the
  // first byte and F0 in the fourth; the longer form adds four bytes ending in F4.
  const StatusCase cases[] = {
      {"receipt idle, drawer shut (pin high)", Family::Receipt, [](SimState&) {}, "14 00 00 00"},
      {"receipt drawer open", Family::Receipt, [](SimState& s) { s.drawerOpen = true; }, "10 00 00 00"},
      {"receipt cover open", Family::Receipt, [](SimState& s) { s.coverOpen = true; }, "34 00 00 00"},
      {"receipt offline", Family::Receipt, [](SimState& s) { s.offline = true; }, "1C 00 00 00"},
      {"receipt feed button", Family::Receipt, [](SimState& s) { s.feedButton = true; }, "54 00 00 00"},
      {"receipt near end", Family::Receipt, [](SimState& s) { s.paperNearEnd = true; }, "14 00 03 00"},
      {"receipt paper empty", Family::Receipt, [](SimState& s) { s.paperEmpty = true; }, "14 00 0C 00"},
      {"receipt errors", Family::Receipt,
       [](SimState& s) { s.cutterError = s.unrecoverableError = s.autoRecoverableError = true; }, "14 68 00 00"},
      {"receipt pin wired the other way", Family::Receipt,
       [](SimState& s) { s.drawerPinHighWhenOpen = true; s.drawerOpen = true; }, "14 00 00 00"},
      {"kiosk idle", Family::Kiosk4, [](SimState&) {}, "00 00 00 F0"},
      {"kiosk cover, near end, empty", Family::Kiosk4,
       [](SimState& s) { s.coverOpen = s.paperNearEnd = s.paperEmpty = true; }, "07 00 00 F0"},
      {"kiosk jams and voltage", Family::Kiosk4,
       [](SimState& s) { s.paperJam = s.voltageError = s.paperStationJam = s.presenterJam = true; }, "A0 06 00 F0"},
      {"kiosk cutter, auto loading", Family::Kiosk4,
       [](SimState& s) { s.cutterError = s.autoPaperLoading = true; }, "10 10 00 F0"},
      {"kiosk drawer has no bit", Family::Kiosk4, [](SimState& s) { s.drawerOpen = true; }, "00 00 00 F0"},
      {"kiosk 8 idle", Family::Kiosk8, [](SimState&) {}, "00 00 00 F0 00 00 00 F4"},
      {"kiosk 8 paper match", Family::Kiosk8, [](SimState& s) { s.paperMatch = true; }, "00 00 00 F0 00 08 00 F4"},
  };
  for (const StatusCase& c : cases) {
    // A new simulator for each row, so that no state carries over to the next.
    PrinterSimulator sim(c.family);
    sim.modifyState(c.set);
    EXPECT_EQ(toHex(sim.automaticStatus()), c.automatic) << c.what;
  }
}

TEST(SimulatorStatus, ReceiptOneByteReplies) {
  // The two replies are independent: the drawer and offline rows change only the real-time byte,
  // the paper rows only the paper byte. From 16, an open drawer clears 04 and gives 12, and
  // offline adds 08 and gives 1E.
  struct {
    const char* what;
    std::function<void(SimState&)> set;
    const char* realTime;
    const char* paper;
  } cases[] = {
      {"idle", [](SimState&) {}, "16", "00"},
      {"drawer open", [](SimState& s) { s.drawerOpen = true; }, "12", "00"},
      {"offline", [](SimState& s) { s.offline = true; }, "1E", "00"},
      {"near end", [](SimState& s) { s.paperNearEnd = true; }, "16", "03"},
      {"empty", [](SimState& s) { s.paperEmpty = true; }, "16", "0C"},
  };
  for (const auto& c : cases) {
    SimState s;
    c.set(s);
    EXPECT_EQ(toHex(SimStatusEncoder::receiptRealTime(s)), c.realTime) << c.what;
    EXPECT_EQ(toHex(SimStatusEncoder::receiptPaperStatus(s)), c.paper) << c.what;
    // The receipt recogniser must never take a reply for the start of a status message.
    EXPECT_NE(SimStatusEncoder::receiptRealTime(s)[0] & 0x92, 0x10) << c.what;
    // The mask keeps bits 80, 10 and 02, and a receipt status message such as 14 or 34 leaves
    // exactly 10. The replies do not: 16 & 92 is 12, and 03 & 92 is 02.
    EXPECT_NE(SimStatusEncoder::receiptPaperStatus(s)[0] & 0x92, 0x10) << c.what;
  }
}

TEST(SimulatorRules, DefaultRequestsAndAnswers) {
  // An empty reply means that nothing is sent. The family decides the answer: 10 04 01 is answered
  // by the receipt printer and not by Kiosk4, 10 04 0C the other way round, and 1B 6A 4A gives 02
  // 00 on Receipt but 01 00 on Kiosk8.
  struct {
    Family family;
    const char* request;
    const char* reply;
  } cases[] = {
      {Family::Receipt, "10 04 01", "16"},
      {Family::Receipt, "1D 72 01", "00"},
      {Family::Receipt, "1B 6A 4E", "02 00"},
      {Family::Receipt, "1B 6A 4A", "02 00"},
      {Family::Receipt, "1B 6A 66", "50 00"},
      {Family::Receipt, "1B 6A 7A", "00 00"},
      {Family::Receipt, "1D 99 01 02 03 04 05 06", ""},
      {Family::Receipt, "10 05 02", ""},
      {Family::Receipt, "10 04 0C", ""},
      {Family::Kiosk4, "10 04 0C", "40"},
      {Family::Kiosk4, "1F 06 00", "40"},
      {Family::Kiosk4, "10 04 01", ""},
      {Family::Kiosk8, "1B 6A 24", "02 00"},
      {Family::Kiosk8, "1B 6A 25", "02 00"},
      {Family::Kiosk8, "1B 6A 26", "50 00"},
      {Family::Kiosk8, "1B 6A 42", "00 00"},
      {Family::Kiosk8, "1B 6A 43", "64 00"},
      {Family::Kiosk8, "1B 6A 3C", "03 00"},
      {Family::Kiosk8, "1B 6A 4A", "01 00"},
  };
  for (const auto& c : cases) {
    PrinterSimulator sim(c.family);
    feed(sim, c.request);
    EXPECT_EQ(toHex(drain(sim)), c.reply) << familyName(c.family) << " " << c.request;
  }
}

TEST(SimulatorRules, SettingsWritesAreStoredWhateverTheGuard) {
  PrinterSimulator sim(Family::Receipt);
  // After 1B 73 come four guard bytes, the value with its low byte first, and the id: 3A 00 is 58,
  // and 66 is 'f', the id that 1B 6A 66 reads back. The guard differs from the zeros used for the
  // kiosk below, and both writes are stored.
  feed(sim, "1B 73 A1 B2 C3 D4 3A 00 66");  // paper width 58 mm
  feed(sim, "1B 6A 66");
  EXPECT_EQ(toHex(drain(sim)), "3A 00");
  EXPECT_EQ(sim.setting('f'), 0x3A);

  PrinterSimulator kiosk(Family::Kiosk4);
  feed(kiosk, "1B 73 00 00 00 00 2C 01 43");
  // The value sent is 2C 01, which is 300; setting() is compared with its low byte.
  EXPECT_EQ(kiosk.setting('C'), 0x2C);
}

TEST(SimulatorRules, UsageReportGoesOutInOneWrite) {
  PrinterSimulator sim(Family::Kiosk8);
  feed(sim, "1D 99 11 22 33 44 3E FF");
  Bytes chunk;
  // Taken directly and not through drain, which would join the pieces and hide a split report.
  ASSERT_TRUE(sim.takeOutput(chunk));
  EXPECT_EQ(chunk, SimDefaultRules::usageReport());
  EXPECT_GT(chunk.size(), 48u);
  EXPECT_FALSE(sim.takeOutput(chunk));
}

TEST(SimulatorRules, ByteSplitRequestsStillMatchButConsumedBytesDoNotMatchAgain) {
  PrinterSimulator sim(Family::Receipt);
  // Matching runs over the byte stream, not over single feed calls, since a transport may cut a
  // request anywhere.
  feed(sim, "10");
  feed(sim, "04");
  feed(sim, "01");
  EXPECT_EQ(toHex(drain(sim)), "16");
  // As on the printer, ESC j takes the next byte as its id, whatever it is:
  // "1B 6A 1B 6A 4E" is a read of id 1B followed by plain bytes.
  feed(sim, "1B 6A 1B 6A 4E");
  // Id 1B was never set and reads as 00 00. If matching had started again at the second 1B, the
  // answer 02 00 for id 4E would follow.
  EXPECT_EQ(toHex(drain(sim)), "00 00");
  // A matched request's bytes are not reused: 10 04 01 then 04 01 gives one answer.
  feed(sim, "10 04 01 04 01");
  EXPECT_EQ(toHex(drain(sim)), "16");
}

TEST(SimulatorRules, RulesCanBeReplacedAddedAndRemoved) {
  PrinterSimulator sim(Family::Receipt);
  // Rules are addressed by name. The result tells whether the name was found, as the unknown name
  // at the end of this test shows.
  EXPECT_TRUE(sim.replaceReply("realtime-status", hexBytes("12")));
  feed(sim, "10 04 01");
  EXPECT_EQ(toHex(drain(sim)), "12");

  // An added rule wins over the defaults.
  sim.setReply("custom", SimPattern::hex("1B 6A ??"), hexBytes("07 00"));
  // The default answer to this request is 02 00, so 07 00 proves that the added wildcard rule
  // comes first.
  feed(sim, "1B 6A 4E");
  EXPECT_EQ(toHex(drain(sim)), "07 00");

  // Removing the added rule uncovers the default again; the second removal finds nothing and
  // returns false.
  EXPECT_TRUE(sim.removeRule("custom"));
  EXPECT_FALSE(sim.removeRule("custom"));
  feed(sim, "1B 6A 4E");
  EXPECT_EQ(toHex(drain(sim)), "02 00");

  sim.addRule({"broken", SimPattern::hex("1B 6A 4E"),
               [](const Bytes&, SimContext&) -> Bytes { throw std::runtime_error("rule failed"); }});
  // The exception must not leave feed. The failing rule still uses up its request: the default is
  // not tried in its place, or 02 00 would come before the 12.
  feed(sim, "1B 6A 4E 10 04 01");
  EXPECT_EQ(toHex(drain(sim)), "12");  // the failing rule answers nothing; the next request is served

  // Until here the replaced reply 12 was still in force; the reset brings back 16.
  sim.resetToDefaults();
  feed(sim, "10 04 01");
  EXPECT_EQ(toHex(drain(sim)), "16");
  EXPECT_FALSE(sim.replaceReply("no-such-rule", {}));
}

TEST(SimulatorRules, SilentRecordsButNeverAnswers) {
  PrinterSimulator sim(Family::Receipt);
  sim.setSilent(true);
  // A settings write of nine bytes, storing 7 under id 4E ('N'), followed by a three-byte request:
  // twelve bytes for the log.
  feed(sim, "1B 73 00 00 00 00 07 00 4E 10 04 01");
  EXPECT_EQ(drain(sim), Bytes{});
  EXPECT_EQ(sim.receivedSize(), 12u);
  EXPECT_EQ(sim.setting('N'), 7);  // the printer still stores what it is told
  sim.pushStatus();                // pushes are the test's own and still go out
  EXPECT_EQ(toHex(drain(sim)), "14 00 00 00");
  sim.setSilent(false);
  feed(sim, "10 04 01");
  // Just one 16: the request that came during the silence is not answered afterwards.
  EXPECT_EQ(toHex(drain(sim)), "16");
}

TEST(SimulatorRules, StatusOnChangeOnlyAfterThePrinterWasToldToSendIt) {
  PrinterSimulator sim(Family::Receipt);
  sim.setStatusOnChange(true);
  // The test has allowed messages on change, but the printer has not yet received 1D 61 with a
  // non-zero value, so nothing goes out.
  sim.setCoverOpen(true);
  EXPECT_EQ(drain(sim), Bytes{});
  feed(sim, "1D 61 0F");
  EXPECT_TRUE(sim.automaticStatusEnabled());
  sim.setCoverOpen(false);
  // Only the closing is reported; the opening from before the switch is not sent late.
  EXPECT_EQ(toHex(drain(sim)), "14 00 00 00");
  sim.setCoverOpen(false);  // no change, no message
  EXPECT_EQ(drain(sim), Bytes{});
  // A zero value turns the messages off again, so the paper change below stays unreported.
  feed(sim, "1D 61 00");
  sim.setPaperEmpty(true);
  EXPECT_EQ(drain(sim), Bytes{});
}

TEST(SimulatorRules, StatusOnEnableAnswersTheSwitchOnce) {
  PrinterSimulator sim(Family::Kiosk4);
  feed(sim, "1D 61 0F");
  EXPECT_EQ(drain(sim), Bytes{});
  // Automatic status is already on from the first request, so it has to go off before a switch
  // from off to on can happen.
  feed(sim, "1D 61 00");
  sim.setStatusOnEnable(true);
  sim.setCoverOpen(true);
  feed(sim, "1D 61 0F 1D 61 0F");  // only the switch from off to on answers
  // One message for two requests, with 02 for the cover opened while the messages were off.
  EXPECT_EQ(toHex(drain(sim)), "02 00 00 F0");
}

TEST(SimulatorRules, DelayedRepliesKeepTheirOrder) {
  PrinterSimulator sim(Family::Receipt);
  sim.setReplyDelay(300ms);
  auto start = PrinterSimulator::Clock::now();
  feed(sim, "10 04 01");
  // Queued behind the delayed reply, and must not overtake it.
  sim.push(hexBytes("14 00 00 00"));
  Bytes chunk;
  EXPECT_FALSE(sim.takeOutput(chunk));
  EXPECT_GT(sim.nextOutputIn().count(), 0);
  ASSERT_TRUE(sim.waitOutput(chunk, 10s));
  // Only a lower bound, so that a slow machine does not fail the test.
  EXPECT_GE(PrinterSimulator::Clock::now() - start, 300ms);
  EXPECT_EQ(toHex(chunk), "16");
  ASSERT_TRUE(sim.takeOutput(chunk));
  EXPECT_EQ(toHex(chunk), "14 00 00 00");
  // A negative value means that nothing is queued; a positive one, as above, is the time until the
  // next chunk is due.
  EXPECT_LT(sim.nextOutputIn().count(), 0);
  EXPECT_FALSE(sim.waitOutput(chunk, 50ms));
}

TEST(SimulatorRules, AStoppedPrinterHoldsItsBufferUntilItCanPrintOrIsCleared) {
  PrinterSimulator sim(Family::Receipt);
  // Off by default: printed and answered as it comes, cover or not.
  sim.setCoverOpen(true);
  // A printable byte followed by a paper status request, whose answer is 00.
  feed(sim, "41 1D 72 01");
  EXPECT_EQ(toHex(sim.printed()), "41 1D 72 01");
  EXPECT_EQ(toHex(drain(sim)), "00");

  sim.setHoldWhileStopped(true);
  // Waits with its answer; a real-time request is still answered.
  feed(sim, "42 1D 72 01 10 04 01");
  // 16 answers the real-time request alone. The 00 for 1D 72 01 is held back with the 42 in front
  // of it.
  EXPECT_EQ(toHex(drain(sim)), "16");
  EXPECT_EQ(toHex(sim.printed()), "41 1D 72 01");
  // The cover closes: printed in order, and the held answer goes out.
  sim.setCoverOpen(false);
  // The real-time request 10 04 01 is missing here: it passes by the print buffer.
  EXPECT_EQ(toHex(sim.printed()), "41 1D 72 01 42 1D 72 01");
  EXPECT_EQ(toHex(drain(sim)), "00");

  // Paper out: the clear-buffer command drops what waits and its answers.
  sim.setPaperEmpty(true);
  // 10 05 02 acts at once on what waits, so 43 and the status request are dropped. The 44 comes
  // after it, waits for paper and is printed below.
  feed(sim, "43 1D 72 01 10 05 02 44");
  sim.setPaperEmpty(false);
  EXPECT_EQ(toHex(sim.printed()), "41 1D 72 01 42 1D 72 01 44");
  EXPECT_EQ(toHex(drain(sim)), "");

  // Printing as usual again.
  feed(sim, "45 1D 72 01");
  EXPECT_EQ(toHex(sim.printed()), "41 1D 72 01 42 1D 72 01 44 45 1D 72 01");
  EXPECT_EQ(toHex(drain(sim)), "00");
}

TEST(SimulatorRules, DrawerKickCanOpenTheDrawer) {
  PrinterSimulator sim(Family::Receipt);
  // By default the pulse command 1B 70 leaves the drawer state alone, so a test has to ask for the
  // movement.
  feed(sim, "1B 3D 01 1B 70 00 64 64");
  EXPECT_FALSE(sim.state().drawerOpen);
  sim.setDrawerOpensOnPulse(true);
  // 1D 61 0F comes first because the drawer's opening is reported only with automatic status on.
  // The message starts with 10, the idle 14 without the drawer pin.
  feed(sim, "1D 61 0F 1B 3D 01 1B 70 00 64 64");
  EXPECT_TRUE(sim.state().drawerOpen);
  EXPECT_EQ(toHex(drain(sim)), "10 00 00 00");
  feed(sim, "10 04 01");
  EXPECT_EQ(toHex(drain(sim)), "12");
}

TEST(SimulatorLog, WaitFindAndTimes) {
  PrinterSimulator sim(Family::Receipt);
  std::thread t([&] {
    // The pauses let the main thread start waiting first, so waitFor has to notice bytes that
    // arrive later. They also put the two feeds at different times.
    std::this_thread::sleep_for(50ms);
    feed(sim, "00 00 1B 40");
    std::this_thread::sleep_for(50ms);
    feed(sim, "10 04 01 1B 40");
  });
  std::size_t at = 0;
  EXPECT_TRUE(sim.waitFor(hexBytes("1B 40"), 10s, 0, &at));
  EXPECT_EQ(at, 2u);
  // Searching from at + 2 skips the first match. The second feed starts at offset 4 and has three
  // bytes before its 1B 40, hence 7.
  EXPECT_TRUE(sim.waitFor(hexBytes("1B 40"), 10s, at + 2, &at));
  EXPECT_EQ(at, 7u);
  // The log must be complete before the counts below are taken.
  t.join();
  EXPECT_FALSE(sim.waitFor(hexBytes("1B 41"), 50ms));
  EXPECT_EQ(sim.count(hexBytes("1B 40")), 2u);
  EXPECT_EQ(sim.findAll(SimPattern::hex("1B ??")), (std::vector<std::size_t>{2, 7}));
  ASSERT_EQ(sim.arrivals().size(), 2u);
  // Offset 0 belongs to the first feed and offset 4 is the first byte of the second. Nine bytes
  // arrived, so offset 9 is past the end and gives an empty time.
  EXPECT_LT(sim.timeOf(0), sim.timeOf(4));
  EXPECT_EQ(sim.timeOf(9), PrinterSimulator::Clock::time_point{});

  // Hands over the log and clears it together with the arrival times.
  Bytes all = sim.takeReceived();
  EXPECT_EQ(toHex(all), "00 00 1B 40 10 04 01 1B 40");
  EXPECT_EQ(sim.receivedSize(), 0u);
  EXPECT_TRUE(sim.arrivals().empty());
}

TEST(SimulatorLog, DropAfterKeepsOnlyTheFirstBytes) {
  PrinterSimulator sim(Family::Receipt);
  // With no transport here, the test itself reports the connection's start and end, as a server
  // would.
  sim.onConnected();
  sim.dropAfter(3);
  feed(sim, "AA BB");
  EXPECT_FALSE(sim.dropPending());
  // Two of the three allowed bytes are used, so CC is still logged while DD and EE are lost.
  feed(sim, "CC DD EE");
  EXPECT_TRUE(sim.dropPending());
  EXPECT_EQ(toHex(sim.received()), "AA BB CC");
  feed(sim, "FF");  // a closing connection takes nothing more
  EXPECT_EQ(sim.receivedSize(), 3u);
  sim.onDisconnected();
  sim.onConnected();  // one-shot: the next connection is not dropped
  feed(sim, "11");
  EXPECT_FALSE(sim.dropPending());
  EXPECT_EQ(sim.connectionCount(), 2);
}

TEST(SimulatorBytes, HexAndPatterns) {
  // Upper and lower case both work, and spaces between bytes are optional.
  EXPECT_EQ(hexBytes("1b6A 4e"), (Bytes{0x1B, 0x6A, 0x4E}));
  // A lone digit is refused instead of being read as 06.
  EXPECT_THROW(hexBytes("1B 6"), std::invalid_argument);
  EXPECT_THROW(hexBytes("1G"), std::invalid_argument);
  SimPattern p = SimPattern::hex("1D 99 ?? ?? ?? ?? 3E FF");
  EXPECT_EQ(p.size(), 8u);
  EXPECT_EQ(p.text(), "1D 99 ?? ?? ?? ?? 3E FF");
  Bytes data = hexBytes("00 1D 99 01 02 03 04 3E FF");
  EXPECT_EQ(p.find(data), 1u);
  // The only match starts at offset 1, so a search from 2 finds nothing.
  EXPECT_EQ(p.find(data, 2), SimPattern::npos);
  // Bytes that cannot be printed, such as 00, show as a dot.
  EXPECT_EQ(toPrintable(hexBytes("41 00 7A")), "A.z");
}
