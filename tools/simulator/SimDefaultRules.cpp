#include "SimDefaultRules.h"

#include <string>

#include "SimStatusEncoder.h"

namespace psim {

namespace {

Bytes settingsRead(const Bytes& m, SimContext& ctx) {
  std::uint8_t id = m[2];
  auto it = ctx.settings.find(id);
  std::uint8_t value = it == ctx.settings.end() ? 0 : it->second;
  return Bytes{value, 0x00};
}

// 1B 73 g g g g value second id: the guard is not checked, so any guard works.
Bytes settingsWrite(const Bytes& m, SimContext& ctx) {
  ctx.settings[m[8]] = m[6];
  return {};
}

Bytes automaticSwitch(const Bytes& m, SimContext& ctx) {
  bool was = ctx.automaticStatusEnabled;
  ctx.automaticStatusEnabled = m[2] != 0;
  if (ctx.statusOnEnable && !was && ctx.automaticStatusEnabled)
    return SimStatusEncoder::automatic(ctx.family, ctx.state);
  return {};
}

Bytes drawerPulse(const Bytes&, SimContext& ctx) {
  if (!ctx.drawerOpensOnPulse || ctx.state.drawerOpen) return {};
  ctx.state.drawerOpen = true;
  if (!ctx.automaticStatusEnabled) return {};
  return SimStatusEncoder::automatic(ctx.family, ctx.state);
}

}  // namespace

std::vector<SimRule> SimDefaultRules::rules(Family f) {
  std::vector<SimRule> r;
  if (f == Family::Receipt) {
    r.push_back({"realtime-status", SimPattern::hex("10 04 01"),
                 [](const Bytes&, SimContext& c) { return SimStatusEncoder::receiptRealTime(c.state); }, true});
    r.push_back({"paper-status", SimPattern::hex("1D 72 01"),
                 [](const Bytes&, SimContext& c) { return SimStatusEncoder::receiptPaperStatus(c.state); }});
  } else {
    r.push_back({"realtime-status", SimPattern::hex("10 04 0C"),
                 [](const Bytes&, SimContext&) { return SimStatusEncoder::kioskReply(); }, true});
    r.push_back({"paper-status", SimPattern::hex("1F 06 00"),
                 [](const Bytes&, SimContext&) { return SimStatusEncoder::kioskReply(); }});
    r.push_back({"usage-counters", SimPattern::hex("1D 99 ?? ?? ?? ?? 3E FF"),
                 [](const Bytes&, SimContext& c) { return c.usageReport; }});
  }
  r.push_back({"automatic-status-switch", SimPattern::hex("1D 61 ??"), automaticSwitch});
  r.push_back({"settings-read", SimPattern::hex("1B 6A ??"), settingsRead});
  r.push_back({"settings-write", SimPattern::hex("1B 73 ?? ?? ?? ?? ?? ?? ??"), settingsWrite});
  r.push_back({"drawer-pulse", SimPattern::hex("1B 70 ?? ?? ??"), drawerPulse});
  return r;
}

std::map<std::uint8_t, std::uint8_t> SimDefaultRules::settings(Family f) {
  if (f == Family::Receipt) return {{'N', 2}, {'J', 2}, {'f', 80}};
  return {{'$', 2}, {'%', 2}, {'&', 80}, {'B', 0}, {'C', 100}, {'<', 3}, {'J', 1}};
}

Bytes SimDefaultRules::usageReport() {
  static const char text[] =
      "Model:WY\r\nSerial:1\r\nFw:1\r\nPaper:12.5m\r\nX:0\r\nCuts:3k\r\nY:0\r\nTime:2d\r\nMax:1\r\n";
  return Bytes(text, text + sizeof(text) - 1);
}

}  // namespace psim
