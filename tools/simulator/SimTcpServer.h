#pragma once
// Serves a PrinterSimulator on one TCP address, one connection at a time; a
// dropped or closed connection is followed by accepting the next one.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

#include "PrinterSimulator.h"
#include "SimWakeFd.h"

namespace psim {

class SimTcpServer {
 public:
  // Binds and listens at once; throws std::runtime_error when it cannot. While
  // the address is in use it tries again for up to waitForAddress.
  SimTcpServer(PrinterSimulator& sim, const std::string& address, std::uint16_t port = 9100,
               std::chrono::milliseconds waitForAddress = std::chrono::milliseconds(0));
  ~SimTcpServer();
  SimTcpServer(const SimTcpServer&) = delete;
  SimTcpServer& operator=(const SimTcpServer&) = delete;

  // Closes the connection with a reset instead of an orderly close on drops.
  void setResetOnDrop(bool on);
  std::uint16_t port() const { return port_; }
  const std::string& address() const { return address_; }
  void stop();

 private:
  void run();
  void closeConnection();

  PrinterSimulator& sim_;
  std::string address_;
  std::uint16_t port_;
  int listenFd_ = -1;
  SimWakeFd wake_;
  int connFd_ = -1;
  std::atomic<bool> stopping_{false};
  std::atomic<bool> resetOnDrop_{false};
  std::thread thread_;
};

}  // namespace psim
